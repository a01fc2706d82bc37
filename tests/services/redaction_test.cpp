#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/redaction.hpp"
#include "tests/services/key_spellings.hpp"

namespace platform {
namespace {

using services_test::characterRun;
using services_test::characters;
using services_test::kLongKey;
using services_test::kShortKey;
using services_test::spellingsOf;

struct RedactionCase {
    std::string name;
    std::string text;
    std::string expected;
};

// Catches a key that comes back in another form than it was sent (percent-escapes in lower
// case, folded case, a mix) and so passes the mask.
TEST(Redaction, MasksEveryFormAKeyComesBackIn) {
    const std::vector<std::string> secrets = {"AIza/Key+9_x"};
    const std::vector<RedactionCase> cases = {
        {"raw", "bad key AIza/Key+9_x.", "bad key REDACTED."},
        {"percent-encoded, upper-case hex", "key=AIza%2FKey%2B9_x&", "key=REDACTED&"},
        {"percent-encoded, lower-case hex", "key=AIza%2fKey%2b9_x&", "key=REDACTED&"},
        {"lower-cased", "key aiza/key+9_x", "key REDACTED"},
        {"upper-cased and encoded", "AIZA%2FKEY%2B9_X", "REDACTED"},
        {"every character escaped", "%41%49%7a%61%2f%4b%65%79%2b%39%5f%78", "REDACTED"},
        {"twice, back to back", "AIza/Key+9_xaiza/key+9_x", "REDACTEDREDACTED"},
        {"a prefix only stays", "AIza/Key+9", "AIza/Key+9"},
        {"an escape cut short at the end", "AIza/Key+9_%7", "AIza/Key+9_%7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactSecrets(c.text, secrets), c.expected);
    }
}

struct RunCase {
    std::string name;
    std::string key;
    std::string run;  ///< consecutive characters of the key
    bool masked;
};

// Catches a key that leaks, whole or in good part, because the server echoed it in a spelling
// the mask does not know: a part of it, a character reference, a NUL or another control
// character between its characters, a second layer of percent-escapes, a non-ASCII letter in
// the other case. Every run of twelve or more of its characters must go in every spelling;
// shorter runs of a long key stay, and a short key goes only whole.
TEST(Redaction, MasksEveryRunOfTwelveKeyCharactersInEverySpelling) {
    const std::vector<RunCase> runs = {
        {"the long key", kLongKey, kLongKey, true},
        {"its first sixteen characters", kLongKey, characterRun(kLongKey, 0, 16), true},
        {"twelve of its characters from the middle", kLongKey, characterRun(kLongKey, 7, 12), true},
        {"its first eleven characters", kLongKey, characterRun(kLongKey, 0, 11), false},
        {"eleven of its characters from the middle", kLongKey, characterRun(kLongKey, 7, 11), false},
        {"the short key", kShortKey, kShortKey, true},
        {"the short key but its last character", kShortKey,
         characterRun(kShortKey, 0, characters(kShortKey).size() - 1), false},
    };
    for (const auto& r : runs) {
        const std::vector<std::string> secrets = {r.key};
        for (const auto& spelling : spellingsOf(r.run)) {
            SCOPED_TRACE(r.name + ", " + spelling.name);
            const std::string text = "bad key " + spelling.text + ".";
            EXPECT_EQ(redactSecrets(text, secrets), r.masked ? "bad key REDACTED." : text);
        }
    }
}

// Catches runs found out of order: a short secret inside a long one is found after fewer
// characters than the long one's run that covers it, and each must still be masked whole.
TEST(Redaction, MasksSecretsOfDifferentLengthsTogether) {
    const std::string inner = characterRun(kLongKey, 10, 5);
    const std::string before = characterRun(kLongKey, 6, 4);
    const std::string after = characterRun(kLongKey, 15, 2);
    const std::vector<RedactionCase> cases = {
        {"the long one", "bad key " + kLongKey + ".", "bad key REDACTED."},
        {"the long one twice", kLongKey + kLongKey, "REDACTEDREDACTED"},
        {"the short one in too short a run of the long one", before + inner + after, before + "REDACTED" + after},
        {"the short one spelled otherwise", "x" + services_test::caseSwapped(inner) + "x", "xREDACTEDx"},
    };
    for (const auto& secrets : {std::vector<std::string>{kLongKey, inner}, std::vector<std::string>{inner, kLongKey}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + ", the " + (secrets.front() == inner ? "short" : "long") + " one first");
            EXPECT_EQ(redactSecrets(c.text, secrets), c.expected);
        }
    }
}

// Catches a raw echo read only through unescaping: a "%" just before it would join the key's
// first two characters (hex digits here) into an escape, and a short key would then show whole.
TEST(Redaction, MasksARawKeyAfterAnOpenEscape) {
    const std::vector<std::string> secrets = {"ab12CD/ef"};
    for (const std::string before : {"%", "%2", "%25", "100%"}) {
        SCOPED_TRACE(before);
        EXPECT_EQ(redactSecrets(before + "ab12CD/ef!", secrets), before + "REDACTED!");
    }
}

}  // namespace
}  // namespace platform
