#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "commandline/CommandLine.h"
#include "core/Options.h"
#include "driver/MailboxSplitter.h"
#include "driver/ProgressLine.h"
#include "driver/StoreSplitter.h"
#include "input/Archive.h"
#include "input/Compression.h"
#include "input/MailStore.h"
#include "input/Mailbox.h"
#include "mail/Manifest.h"
#include "platform/Console.h"
#include "platform/Directory.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/NewFile.h"
#include "platform/Process.h"
#include "platform/ShownName.h"

namespace {

void openOutputDir(Directory& outputDir, const Options& options) {
    if (!outputDir.open(options.outputDir)) {
        fatal("Could not open file " + ShownName::of(FileSystem::nativeText(options.outputDir)) +
              ": " + outputDir.errorText());
    }
}

// Without -r, the one directory -f may name is a bundle: its mailbox alone.
Mailbox openInput(const Options& options, ProgressCounters& progress) {
    if (options.standardInput) return openStandardInput(progress);
    if (MailStore::isStore(options.inputFile))
        return openMailbox(MailStore::bundleMailbox(options.inputFile), progress);
    return openMailbox(options.inputFile, progress);
}

void reportNestedMailboxes(const Options& options, MailboxSplitter& splitter) {
    const std::size_t left = MailStore::nestedMailboxes(
        options.inputFile, [&](const boost::filesystem::path& path, std::string& refusal) {
            return openMailboxFile(path, splitter.progress(), refusal);
        });
    if (left == 0) return;
    throw Failure("Left out " + std::to_string(left) + (left == 1 ? " mailbox" : " mailboxes") +
                  " nested in " + ShownName::of(FileSystem::nativeText(options.inputFile)) +
                  ". Add -r to split " + (left == 1 ? "it" : "them") + " too.");
}

// Created only now, next to the checked output directory, and never in place of anything.
std::shared_ptr<Manifest> openManifest(const Options& options) {
    auto file = std::make_unique<NewFile>();
    std::string name = "standard output";
    if (options.manifestToStandardOutput) {
        file->useStandardOutput();
    } else {
        name = ShownName::of(FileSystem::nativeText(options.manifest));
        if (!file->create(options.manifest))
            fatal("Could not open file " + name + ": " + file->errorText());
    }
    return std::make_shared<Manifest>(std::move(file), name, options.outputDir);
}

ProgressStyle progressStyle(const Options& options) {
    return ProgressLine::styleFor(options.showProgress, Console::errorIsTerminal(),
                                  std::getenv("TERM"));
}

}  // namespace

int main(int argc, char** argv) {
    Process::prepare();
    // What the line of a run that ran out of memory names, once the options tell it.
    std::string inputName = "mailcleave";
    try {
        const std::vector<std::string> arguments = Process::arguments(argc, argv);
        std::vector<const char*> words;
        for (const std::string& argument : arguments) words.push_back(argument.c_str());
        words.push_back(nullptr);
        const Options options = CommandLine(MailStore::isBundle, compressedFormats)
                                    .parse(static_cast<int>(arguments.size()), words.data());
        inputName =
            options.standardInput ? "standard input" : FileSystem::nativeText(options.inputFile);
        if (options.labels) Process::allowMostOpenFiles();
        // Held for the whole run: every file goes into the directory that was checked.
        Directory outputDir;
        MailboxSplitter splitter(options);
        // A tree is read as the walk goes; anything else is opened first, to tell a mailbox
        // from an archive of them before the output directory is.
        const bool tree =
            options.recursive && !options.standardInput && MailStore::isTree(options.inputFile);
        std::optional<Mailbox> mailbox;
        std::unique_ptr<Archive> archive;
        if (!tree) {
            mailbox = openInput(options, splitter.progress());
            archive = Archive::openIfArchive(*mailbox);
            if (archive && !options.recursive) {
                // Reported with the input still open, as below.
                fatal("This is an archive of mailboxes and not a mailbox: " +
                      ShownName::of(mailbox->name) + ". Add -r to split every mailbox in it.");
            }
        }
        openOutputDir(outputDir, options);
        std::shared_ptr<Manifest> manifest;
        if (!options.manifest.empty() || options.manifestToStandardOutput) {
            manifest = openManifest(options);
            splitter.keepManifest(manifest);
        }
        std::optional<std::string> failed;
        {
            // Stopped and erased on the way out, also when the split fails: the failure's line
            // comes after it.
            ProgressLine progress(splitter.progress(), progressStyle(options));
            try {
                if (tree) {
                    StoreSplitter(options, splitter).split(outputDir);
                } else if (archive) {
                    StoreSplitter(options, splitter).split(*archive, outputDir);
                } else {
                    splitter.split(*mailbox->source, mailbox->name, outputDir);
                }
                if (manifest) manifest->flush();
                progress.finish();
            } catch (const Failure& failure) {
                failed = failure.what();
            } catch (const std::bad_alloc&) {
                failed = MailboxSplitter::failurePrefix(inputName) + WriterPool::outOfMemory;
            }
        }
        // The rows of the messages done before a failure stay, as the files do; the failure
        // already ends the run with its line.
        if (failed && manifest) {
            try {
                manifest->flush();
            } catch (const Failure&) {
            }
        }
        // Reported while the input is still open: a thread decoding standard input may be
        // blocked in a read that never returns, and the process ends without waiting for it.
        if (failed) fatal(*failed);
        // A bundle's nested bundles hold mail that the user may take for split.
        if (!options.recursive && !options.standardInput && MailStore::isStore(options.inputFile))
            reportNestedMailboxes(options, splitter);
        // Bytes passed over with a warning may have held mail, and a failure reported on the
        // way, in a run that kept going, left something out.
        return splitter.passedOverBytes() || splitter.failedAny() ? 1 : 0;
    } catch (const Failure& failure) {
        fatal(failure.what());
    } catch (const std::bad_alloc&) {
        // Out of memory outside a mailbox's split: the walk over a store, the opening.
        fatal(MailboxSplitter::failurePrefix(inputName) + WriterPool::outOfMemory);
    } catch (const std::exception& error) {
        fatal(std::string("mailcleave: ") + error.what());
    }
}
