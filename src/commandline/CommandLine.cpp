/*
 * Turns the program's arguments into one Options value with popt, and ends the run by throwing
 * Failure when an argument cannot be used. The arguments are read twice, each time through a fresh
 * popt context: a first silent pass looks only for -r, then parse() hands each option to apply(),
 * which checks the value and stores it. Paths go through completedPath() first, so what lands in
 * Options is the completed form, and the file system is asked about that form. Checks run while
 * options are being read, so their order on the command line decides which problem is met first.
 * Only after the last option is it checked that both an input and an output were named.
 */
#include "commandline/CommandLine.h"

#include <popt.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "commandline/PathSyntax.h"
#include "mail/GmailLabels.h"
#include "mail/NameTemplate.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"

namespace {

const char* const programName = "mailcleave";

// The argument of --subject-length: a whole number of characters from 1 to what a name holds.
std::size_t subjectLength(const std::string& argument) {
    // The same limit stands as text in the message below and in the help of --subject-length, so a
    // change has to be made in all three places.
    constexpr std::size_t longest = 240;
    std::size_t value = 0;
    for (const char digit : argument) {
        // Testing value before the next digit is added keeps it small however long the argument
        // is: "24100" reaches 241 after three digits and stops at the fourth. The highest value
        // that can leave the loop is 2409, so the multiplication cannot overflow.
        if (digit < '0' || digit > '9' || value > longest) {
            value = 0;
            break;
        }
        value = value * 10 + static_cast<std::size_t>(digit - '0');
    }
    // Zero stands for every refusal: a sign, blank or letter resets value to 0, and an empty
    // argument never leaves it. "2400" gets through the loop, because 240 is not above the limit
    // when the last digit comes, and is caught by the second test.
    if (value < 1 || value > longest)
        throw Failure("--subject-length: argument must be a number from 1 to 240: " + argument);
    return value;
}

// The options without a short form: values that no character takes.
enum LongOnly { progressOption = 256, noProgressOption, skipDeletedOption,
                decodeSubjectsOption, datePrefixOption, messageTimesOption, skipLabelsOption,
                labelsOption, nameOption, subjectLengthOption, asciiNamesOption, updateOption,
                skipDuplicatesOption, manifestOption, keepGoingOption };

// No row has a variable for popt to fill, and each has a value above zero, so popt returns every
// option to the reading loop instead of storing it. A new option needs a row here, a case in
// apply() and its text in usage(). popt keeps a pointer to this table, so it must outlive the
// contexts; the row of nulls marks its end.
const struct poptOption optionTable[] = {
    {"unbitstuff-char", 'c', POPT_ARG_STRING, nullptr, 'c', nullptr, nullptr},
    {"output-dir", 'd', POPT_ARG_STRING, nullptr, 'd', nullptr, nullptr},
    {"input-file", 'f', POPT_ARG_STRING, nullptr, 'f', nullptr, nullptr},
    {"help", 'h', POPT_ARG_NONE, nullptr, 'h', nullptr, nullptr},
    {"notrailing-space", 's', POPT_ARG_NONE, nullptr, 's', nullptr, nullptr},
    {"unbitstuff-targets", 't', POPT_ARG_STRING, nullptr, 't', nullptr, nullptr},
    {"unbitstuff", 'u', POPT_ARG_NONE, nullptr, 'u', nullptr, nullptr},
    {"version", 'V', POPT_ARG_NONE, nullptr, 'V', nullptr, nullptr},
    {"progress", '\0', POPT_ARG_NONE, nullptr, progressOption, nullptr, nullptr},
    {"no-progress", '\0', POPT_ARG_NONE, nullptr, noProgressOption, nullptr, nullptr},
    {"recursive", 'r', POPT_ARG_NONE, nullptr, 'r', nullptr, nullptr},
    {"skip-deleted", '\0', POPT_ARG_NONE, nullptr, skipDeletedOption, nullptr, nullptr},
    {"decode-subjects", '\0', POPT_ARG_NONE, nullptr, decodeSubjectsOption, nullptr, nullptr},
    {"date-prefix", '\0', POPT_ARG_NONE, nullptr, datePrefixOption, nullptr, nullptr},
    {"message-times", '\0', POPT_ARG_NONE, nullptr, messageTimesOption, nullptr, nullptr},
    {"skip-labels", '\0', POPT_ARG_STRING, nullptr, skipLabelsOption, nullptr, nullptr},
    {"labels", '\0', POPT_ARG_NONE, nullptr, labelsOption, nullptr, nullptr},
    {"name", '\0', POPT_ARG_STRING, nullptr, nameOption, nullptr, nullptr},
    {"subject-length", '\0', POPT_ARG_STRING, nullptr, subjectLengthOption, nullptr, nullptr},
    {"ascii-names", '\0', POPT_ARG_NONE, nullptr, asciiNamesOption, nullptr, nullptr},
    {"update", '\0', POPT_ARG_NONE, nullptr, updateOption, nullptr, nullptr},
    {"skip-duplicates", '\0', POPT_ARG_NONE, nullptr, skipDuplicatesOption, nullptr, nullptr},
    {"manifest", '\0', POPT_ARG_STRING, nullptr, manifestOption, nullptr, nullptr},
    {"keep-going", '\0', POPT_ARG_NONE, nullptr, keepGoingOption, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, 0, nullptr, nullptr},
};

// What --thunderbird stands for: Thunderbird stuffs with one blank before any run of blanks
// and ">" followed by "From".
const char* thunderbirdWords[] = {"-u", "-s", "-c", " ", "-t", " >"};

// poptContext is itself a pointer type, which is why Context strips the pointer before naming the
// type that unique_ptr holds.
struct ContextDeleter {
    void operator()(poptContext context) const { poptFreeContext(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<poptContext>, ContextDeleter>;

// The strings that poptGetOptArg() hands out are allocated with malloc and belong to the caller,
// so they need free() and not delete.
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

// Paths in messages are shown as a person may read them safely.
std::string native(const boost::filesystem::path& path) {
    return ShownName::of(FileSystem::nativeText(path));
}

// A failed query becomes a Failure instead of the answer false, so a path whose attributes cannot
// be read is not taken for a plain file.
bool isDirectory(const boost::filesystem::path& path) {
    std::error_code error;
    const bool directory = FileSystem::isDirectory(path, error);
    if (error)
        throw Failure("Could not read the attributes of " + native(path) + ": " + error.message());
    return directory;
}

// An empty argument stays the empty path, which names nothing.
std::optional<boost::filesystem::path> completedPath(const std::string& argument) {
    if (argument.empty()) return boost::filesystem::path();
    // Without Windows' rules the argument is only completed; no name in it is checked here.
    if (!FileSystem::usesWindowsPathRules()) {
        const std::optional<std::string> full = FileSystem::fullPath(argument);
        if (!full) return std::nullopt;
        return boost::filesystem::path(*full);
    }
    // Used only as a check: the parts are dropped, and the argument itself is completed below.
    if (!PathSyntax::parse(argument)) return std::nullopt;
    const std::optional<std::string> full = FileSystem::fullPath(argument);
    if (!full) return std::nullopt;
    // The completed form is checked again because completing can break a rule that the argument
    // kept: a short relative name below a deep working directory may come to more than 259
    // characters.
    const std::optional<std::string> checked = PathSyntax::checkCompleted(*full);
    if (!checked) return std::nullopt;
    return boost::filesystem::path(*checked);
}

// What is left over after the options, reported in one piece.
void warnAboutLeftOvers(poptContext context) {
    // Peeking leaves the argument in place, so the loop below still gets the first one, and
    // nothing is written when there are none.
    if (poptPeekArg(context) == nullptr) return;
    std::string warning = "No arguments without option switch allowed:\n";
    while (const char* leftOver = poptGetArg(context))
        warning.append(ShownName::of(leftOver)).append("\n");
    Console::writeError(warning);
}

// Both passes get their context here, so they know the same options and the same alias and read
// the arguments alike.
Context contextFor(int argc, const char** argv) {
    Context context(poptGetContext(programName, argc, argv, optionTable, 0));
    // popt takes the alias's words and frees them with the context, so each context gets a
    // copy of its own.
    struct poptAlias thunderbird = {"thunderbird", '\0', 0, nullptr};
    // The 6 is the number of entries in thunderbirdWords and must change with them.
    poptDupArgv(6, thunderbirdWords, &thunderbird.argc, &thunderbird.argv);
    // From here on popt replaces --thunderbird by the six words, so apply() sees u, s, c with a
    // blank and t with " >", never the alias itself. A later option still overrides one of them:
    // after "--thunderbird -c x" the character is x.
    poptAddAlias(context.get(), thunderbird, 0);
    return context;
}

// Whether -r is among the options that will be read: -f is checked when it is met, and may
// name a directory only with -r, wherever -r stands. Reads the options as parse() does, but
// without a word.
bool asksForStore(int argc, const char** argv) {
    // Reading uses a context up, so this pass has one of its own and parse() starts again from the
    // first argument.
    const Context context = contextFor(argc, argv);
    int option;
    // Ends at the first bad option as well as at the end of the arguments. parse() stops at the
    // same place, so an -r behind a bad option counts in neither pass.
    while ((option = poptGetNextOpt(context.get())) > 0) {
        // Taken only to be freed.
        const std::unique_ptr<char, FreeDeleter> argument(poptGetOptArg(context.get()));
        if (option == 'r') return true;
    }
    return false;
}

}  // namespace

// Because the first pass has already set recursive, "-f dir -r" and "-r -f dir" are treated the
// same when -f is checked in the second.
Options CommandLine::parse(int argc, const char** argv) const {
    Options options;
    options.recursive = asksForStore(argc, argv);
    Context context = contextFor(argc, argv);
    int option;
    while ((option = poptGetNextOpt(context.get())) > 0) {
        const std::unique_ptr<char, FreeDeleter> argument(poptGetOptArg(context.get()));
        // An option without an argument is passed on with an empty string, so apply() never has to
        // deal with a null pointer.
        apply(option, argument ? argument.get() : "", options);
    }
    // popt returns -1 at the ordinary end and a lower number for an error. The error is only
    // reported: the options before the bad one stay in force, those after it are not read, and the
    // run goes on if both paths are there.
    if (option < -1) {
        Console::writeError(ShownName::of(poptBadOption(context.get(), 0)) + ": " +
                            poptStrerror(option) + "\n");
    }
    warnAboutLeftOvers(context.get());
    // The context owns the strings of the bad option and of the left-over arguments, so it may go
    // only after both have been reported.
    context.reset();

    if (!checkRequired(options)) {
        std::string line = usage(true);
        // The short usage ends with a newline, which the other Failure texts here do not have.
        line.pop_back();
        throw Failure(line);
    }
    return options;
}

// Value options overwrite their field, so the last of several wins; --progress and --no-progress
// share one field and follow the same rule. Effects happen at once: "-d new -f missing" has
// created the directory new by the time the missing file ends the run.
void CommandLine::apply(int option, const std::string& argument, Options& options) const {
    switch (option) {
        case 'c':
            // Counts bytes, not letters: an empty argument is refused, and so is "ä" in UTF-8,
            // which takes two bytes.
            if (argument.size() != 1) throw Failure("-c: argument must be exactly ONE character!");
            options.unbitstuffChar = argument[0];
            break;
        case 'd':
            options.outputDir = checkOutputDir(argument);
            break;
        case 'f':
            // "-" is standard input, which has no path to check.
            options.standardInput = argument == "-";
            // Each -f sets both fields, so a later one replaces an earlier one whole: after "-f -
            // -f box" standardInput is false again.
            options.inputFile = options.standardInput
                                    ? boost::filesystem::path()
                                    : checkInputFile(argument, options.recursive);
            break;
        case 'h': {
            // A failed write, such as to a full disk, has to become a Failure, or the process
            // would end with status 0 though the help was not shown in full. On success the
            // process ends here, and later options are not read.
            const std::string failure = Console::writeOutput(usage(false) + "\n");
            if (!failure.empty()) throw Failure("Could not write the help: " + failure);
            std::exit(0);
        }
        case 'V': {
            // Calling an empty std::function throws, so it is tested first; without one the line
            // after the version stays empty.
            const std::string details = versionDetails_ ? versionDetails_() : std::string();
            const std::string failure = Console::writeOutput(
                std::string(programName) + " " MAILCLEAVE_VERSION "\n" + details + "\n");
            if (!failure.empty()) throw Failure("Could not write the version: " + failure);
            std::exit(0);
        }
        case 's':
            options.trailingSpace = false;
            break;
        case 't':
            options.unbitstuffTargets = argument;
            break;
        case 'u':
            options.unbitstuff = true;
            break;
        case progressOption:
            options.showProgress = ShowProgress::always;
            break;
        case noProgressOption:
            options.showProgress = ShowProgress::never;
            break;
        // parse() has set this already for an -r that it reads, but the case must stay: without it
        // the option would fall to the default and be refused.
        case 'r':
            options.recursive = true;
            break;
        case skipDeletedOption:
            options.skipDeleted = true;
            break;
        case decodeSubjectsOption:
            options.decodeSubjects = true;
            break;
        case datePrefixOption:
            options.datePrefix = true;
            break;
        case messageTimesOption:
            options.messageTimes = true;
            break;
        case skipLabelsOption:
            options.skipLabels = GmailLabels::listOf(argument);
            break;
        case labelsOption:
            options.labels = true;
            break;
        case nameOption: {
            std::string error;
            // Parsed here only to report a bad template before the run starts; Options keeps the
            // text, not the parsed form.
            if (!NameTemplate::parse(argument, &error)) throw Failure(error);
            options.nameTemplate = argument;
            break;
        }
        case asciiNamesOption:
            // The letters to write in ASCII are those of the decoded subject.
            options.asciiNames = true;
            options.decodeSubjects = true;
            break;
        case subjectLengthOption:
            options.subjectLength = subjectLength(argument);
            break;
        case updateOption:
            options.update = true;
            break;
        case skipDuplicatesOption:
            options.skipDuplicates = true;
            break;
        case keepGoingOption:
            options.keepGoing = true;
            break;
        case manifestOption:
            // The path is empty both for "-" and when no manifest was asked for; the flag set next
            // tells the two apart.
            options.manifest = checkManifest(argument);
            options.manifestToStandardOutput = argument == "-";
            break;
        // Every value in optionTable has a case above, so this is met when a row is added without
        // one, or when apply() is called directly with another value.
        default:
            throw Failure("unknown option: " + std::string(1, static_cast<char>(option)));
    }
}

std::string CommandLine::usage(bool shortOnly) const {
    std::ostringstream text;
    text << "Usage: " << programName << " [options] -f MBOX-FILE -d DEST-DIR\n";
    // The short form is this one line with its newline; parse() relies on that newline when it
    // removes the last character.
    if (shortOnly) return text.str();
    text << "Obligatory Options:\n"
            "  --output-dir | -d :\n"
            "    This is the output directory, where the eml-files are being saved.\n"
            "  --input-file | -f :\n"
            "    This is the input file which shall be split into eml-files.\n"
            "    This file MUST be in mbox format as described here:\n"
            "    https://manpages.debian.org/bookworm/mutt/mbox.5.en.html\n"
            "Optional Options:\n"
            "  --help | -h :\n"
            "    Displays this text.\n"
            "Advanced Options:\n"
            "THESE OPTIONS ARE VERY DANGEROUS!!!\n"
            "PLEASE READ THE README-FILE VERY CAREFULLY.\n"
            "  --unbitstuff | -u :\n"
            "    Turns on the 'unbitstuff' functionality.\n"
            "  --unbitstuff-char | -c :\n"
            "    This is the character, which will be removed when 'unbitstuff'ing.\n"
            "    Default: '>'\n"
            "  --notrailing-space | -s :\n"
            "    This option triggers if a trailing space after 'From' is necessary.\n"
            "    Default: trailing space is necessary\n"
            "  --unbitstuff-targets | -t :\n"
            "    These are the characters which may be between the 'unbitstuff-char'\n"
            "    and 'From'. If only these characters are found, the affected line is\n"
            "    'unbitstuff'ed.\n"
            "    Default: \">\"\n"
            "  --thunderbird:\n"
            "    This is an alias for -u -s -c \" \" -t \" >\"\n"
            "    This option enables the 'unbitstuff'ing for mbox-files produced by\n"
            "    Mozilla Thunderbird.\n"
            "    Thundebird violates the common mbox practice to bitstuff every line\n"
            "    starting with '[>]*From ' with a single '>'. Instead of this,\n"
            "    Thunderbird bitstuffs every line starting with '[ >]*From' with a\n"
            "    whitespace.\n"
            "    Using this option may corrupt digitally signed (i.e. S/MIME or PGP/GPG)\n"
            "    mails that have been encrypted using Thunderbird or EnigMail as\n"
            "    Thunderbird is internally working with the 'false' bitstuffed\n"
            "    mbox-format. So, if you try to fix this wrong format, you will modify\n"
            "    the content of the mail but the signature will not reflect the\n"
            "    modifications. And so the signature will be invalid.\n"
            "  --progress:\n"
            "    Shows the progress line also when standard error is not a terminal,\n"
            "    as one line per second (for logs).\n"
            "    Default: shown on a terminal when the run takes more than a second\n"
            "  --no-progress:\n"
            "    Never shows the progress line.\n"
            "  --recursive | -r :\n"
            "    The input file may also be a directory or an archive (.zip, .tar,\n"
            "    .tar.gz, ...) of mailboxes: each mailbox is split into a folder of\n"
            "    its own below the output directory, mirroring the tree.\n"
            "  --skip-deleted:\n"
            "    Leaves out the messages that their mail program marked as deleted\n"
            "    but has not removed yet (Thunderbird, mutt).\n"
            "  --decode-subjects:\n"
            "    Names the eml-files after the subject as mail programs show it:\n"
            "    encoded words such as '=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=' are decoded,\n"
            "    and the letters and digits of every language are kept.\n"
            "  --date-prefix:\n"
            "    Puts the date and time of the mail in front of every name,\n"
            "    'YYYY-MM-DD_HHMM_' in the local time zone, so the names sort by date.\n"
            "  --message-times:\n"
            "    Gives every eml-file the date of its mail as its modification time.\n"
            "  --version | -V :\n"
            "    Shows the version, and the libraries that read compressed mailboxes.\n"
            "  --labels:\n"
            "    Puts every mail into a folder for each of its Gmail labels (Google\n"
            "    Takeout's X-Gmail-Labels field) below the output directory; a mail\n"
            "    with several labels is one eml-file with hard links in the others.\n"
            "  --skip-labels LIST:\n"
            "    Leaves out the messages that carry any of the Gmail labels of the\n"
            "    comma-separated LIST (for example 'Spam,Trash,Chat'); Gmail's own\n"
            "    labels are also known by their names in other languages.\n"
            "  --name TEMPLATE:\n"
            "    Names the eml-files after TEMPLATE instead of the subject, with\n"
            "    fields in braces: {subject}, {topic} (the subject without 'Re:',\n"
            "    'Fwd:', 'AW:', ... and [list] tags), {date}, {time}, {year}, {month},\n"
            "    {day}, {from}, {from_address}, {to}, {message_id}, {mailbox} and\n"
            "    {number}. Each '/' makes a folder below the output directory:\n"
            "    --name '{year}/{month}/{date}_{from}_{subject}'\n"
            "  --subject-length N:\n"
            "    Cuts the subject (or topic) in the names to N characters instead of\n"
            "    27, from 1 to 240.\n"
            "  --ascii-names:\n"
            "    Writes the names in ASCII: the letters of every script transliterated\n"
            "    and their accents dropped, for tools and shares that know no other.\n"
            "    Decodes the subjects as --decode-subjects does.\n"
            "  --update:\n"
            "    Adds only the eml-files that are not there yet: a mail whose file is\n"
            "    in the output directory already, under a name it would get, is not\n"
            "    written again. Finishes a run that was stopped, and adds new mail.\n"
            "  --skip-duplicates:\n"
            "    Writes a mail only once when its eml-file would hold the same bytes\n"
            "    as one written before in the run (or found there with --update).\n"
            "  --manifest FILE:\n"
            "    Writes a CSV file with a row for every mail: its eml-file, what\n"
            "    became of it, its mailbox and place there, the file's size and\n"
            "    SHA-256, and its Message-ID, Date, From, To and Subject.\n"
            "    FILE must not exist yet; '-' writes it to standard output.\n"
            "  --keep-going:\n"
            "    A mailbox that cannot be read, or a mail whose eml-file the file\n"
            "    system refuses, is reported and the run goes on with the next one;\n"
            "    it ends with status 1. A full disk still ends the run.\n";
    return text.str();
}

// Both paths are tested before returning, so a run that lacks both is told so in two messages at
// once.
bool CommandLine::checkRequired(const Options& options) const {
    bool complete = true;
    // For "-f -" the path is empty as well, so the flag has to be asked too.
    if (options.inputFile.empty() && !options.standardInput) {
        Console::writeError("You must specify an input-file!\n");
        complete = false;
    }
    if (options.outputDir.empty()) {
        Console::writeError("You must specify an output-directory!\n");
        complete = false;
    }
    return complete;
}

boost::filesystem::path CommandLine::checkInputFile(const std::string& argument, bool store) const {
    const std::optional<boost::filesystem::path> path = completedPath(argument);
    if (!path) throw Failure("File name is not valid: " + ShownName::of(argument));
    // Asked before the directory test, so that a path that is not there gets this message and not
    // one about unreadable attributes.
    if (FileSystem::isMissing(*path)) throw Failure("File does not exist: " + native(*path));
    // isMailbox_ is asked only about a directory named without -r, and a CommandLine made without
    // that function accepts no such directory.
    if (isDirectory(*path) && !store && !(isMailbox_ && isMailbox_(*path))) {
        // The line of a run without -r stays as it always was; the man page and the README
        // tell of -r.
        throw Failure("This is a directory and not a file: " + native(*path));
    }
    return *path;
}

// Told before any file is written: the manifest never replaces anything.
boost::filesystem::path CommandLine::checkManifest(const std::string& argument) const {
    // Standard output has no file that could be in the way, so nothing is checked.
    if (argument == "-") return {};
    const std::optional<boost::filesystem::path> path = completedPath(argument);
    if (!path) throw Failure("File name is not valid: " + ShownName::of(argument));
    // Anything found at the path is refused, a directory too. Nothing is created here; the path is
    // only tested.
    if (!FileSystem::isMissing(*path))
        throw Failure("The manifest exists already: " + native(*path));
    return *path;
}

boost::filesystem::path CommandLine::checkOutputDir(const std::string& argument) const {
    const std::optional<boost::filesystem::path> path = completedPath(argument);
    if (!path) throw Failure("Directory name is not valid: " + ShownName::of(argument));
    std::error_code error;
    // Creation is tried only when nothing is there, so an existing directory is used as it is.
    // When creation fails, error holds the reason for the message.
    if (FileSystem::isMissing(*path) && !FileSystem::createDirectory(*path, error)) {
        throw Failure("Could not create directory: " + native(*path) + ": " + error.message());
    }
    // A path that existed before may be a file, which the step above does not notice.
    if (!isDirectory(*path)) throw Failure("This is a file and not a directory: " + native(*path));
    return *path;
}
