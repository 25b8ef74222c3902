/*
 * Checks how parseAnswer turns a finished browser-host run into either the answer word or an
 * error, using a table of runs and what each must yield.
 */
#include "platform/safari/BrowserHostClient.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::browser_host;
using platform::Error;
using platform::SubprocessEnd;
using platform::SubprocessResult;

TEST(BrowserHostClientTest, AnswerLinesAreRead)
{
    // One row: how the run ended, its status or signal, its output, and the word and error
    // parseAnswer must return.
    struct Case {
        SubprocessResult run;
        std::string word;
        std::optional<Error> error;
    };
    const std::string domain(kErrorDomain);
    // Only the first output line counts. "ENABLED\nnoise" yields ENABLED, while "\nOK\n" has an
    // empty first line and so counts as no answer. "ERROR 4 Empty extension." takes 4 as the code,
    // but "ERROR Cannot read x" has no number, so the cases expect code 5 with the whole remainder
    // as the message.
    const Case cases[] = {
        {{SubprocessEnd::exited, 0, "OK\n"}, "OK", std::nullopt},
        {{SubprocessEnd::exited, 0, "ENABLED\nnoise"}, "ENABLED", std::nullopt},
        {{SubprocessEnd::exited, 1, "ERROR 4 Empty extension.\n"},
         "",
         Error{domain, 4, "Empty extension."}},
        {{SubprocessEnd::exited, 1, "ERROR 2 \n"}, "", Error{domain, 2, ""}},
        {{SubprocessEnd::exited, 1, "ERROR Cannot read x\n"},
         "",
         Error{domain, 5, "Cannot read x"}},
        {{SubprocessEnd::notStarted, ENOENT, ""},
         "",
         Error{domain, 5, "The browser could not be started (No such file or directory)."}},
        {{SubprocessEnd::signalled, 11, ""},
         "",
         Error{domain, 5,
               "The browser was killed by signal 11 (Segmentation fault) without answering."}},
        {{SubprocessEnd::exited, 0, "\nOK\n"},
         "",
         Error{domain, 5, "The browser exited with status 0 without answering."}},
    };
    // The output is streamed on failure so a failing row can be told apart.
    for (const auto& c : cases) {
        const auto answer = parseAnswer(c.run);
        EXPECT_EQ(answer.word, c.word) << c.run.output;
        EXPECT_EQ(answer.error, c.error) << c.run.output;
    }
}

} // namespace
