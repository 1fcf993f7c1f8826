#include "commandline/Options.h"

Options::Options()
    : unbitstuff(false),
      unbitstuffChar('>'),
      unbitstuffTargets(">"),
      trailingSpace(true),
      recursive(false),
      skipDeleted(false) {}
