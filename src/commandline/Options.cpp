/*
 * Starts seven settings; the other defaults stand beside their members in Options.h.
 */
#include "commandline/Options.h"

Options::Options()
    : standardInput(false),
      unbitstuff(false),
      unbitstuffChar('>'),
      unbitstuffTargets(">"),
      trailingSpace(true),
      recursive(false),
      skipDeleted(false) {}
