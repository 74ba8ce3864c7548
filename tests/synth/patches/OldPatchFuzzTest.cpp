// Mutation fuzzing of the old-patch readers: mutated fixtures go through the XML
// reader, the JSON reading and the upgrade. Nothing may crash (the sanitizer
// builds watch memory and undefined behaviour), and every result is either no
// patch or a well-formed one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/values/ValueTreeJSON.h"
#include "synth/patches/OldPatchUpgrade.h"
#include "synth/patches/OldXmlPatchReader.h"
#include "synth/patches/XmlStartTag.h"
#include "tests/support/SynthTestData.h"

namespace
{

// Characters that steer a mutation into the parsers' interesting branches.
const std::string kTokens[] = {"<",
                               ">",
                               "/>",
                               "\"",
                               "'",
                               "&",
                               ";",
                               "&amp;",
                               "&#x",
                               "&#",
                               "=",
                               " ",
                               "\n",
                               std::string("\0", 1),
                               "1",
                               "0",
                               "e",
                               "-",
                               ".",
                               "9999999999",
                               "1e39",
                               "{",
                               "}",
                               "[",
                               "]",
                               ",",
                               ":",
                               "1e400",
                               "null",
                               "patcher_input_",
                               "pluginVersion=\"",
                               "seq_value",
                               "\"!BLOB!",
                               "<Rovov ",
                               "inf"};

// Applies 1 to 4 random edits. The argument is a copy, so each seed text stays intact for later
// rounds.
std::string mutate(std::string s, std::mt19937& rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e)
    {
        // The position can equal size(), which insert and resize accept. Byte edits reduce it
        // modulo size() so they stay inside the string.
        const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6)
        {
        case 0: // flip a byte
            if (!s.empty()) s[at % s.size()] = static_cast<char>(rng());
            break;
        case 1: // insert a token
            s.insert(at, kTokens[rng() % std::size(kTokens)]);
            break;
        case 2: // delete a run
            // erase clamps the count at the end, so a run past the end just shortens the string.
            if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 16);
            break;
        case 3: // duplicate a run
            if (!s.empty())
            {
                const size_t from = at % s.size();
                // substr clamps at the end, so the copy may be shorter than requested. It is
                // inserted at the same random position used for the source offset.
                s.insert(at, s.substr(from, 1 + rng() % 64));
            }
            break;
        case 4: // truncate
            // Resizing to 0 on an empty string is valid, so this case needs no empty-string guard.
            s.resize(at);
            break;
        default: // put a digit somewhere
            if (!s.empty()) s[at % s.size()] = static_cast<char>('0' + rng() % 10);
            break;
        }
    }
    return s;
}

// An empty tree counts as a refusal and passes. Otherwise the upgrade must give a 512-byte matrix,
// and these envelope values must be finite whenever they are floats, so tokens such as "1e39" or
// "inf" must not come through as infinities.
void checkUpgraded(const kq::PropertyTree& upgraded)
{
    if (upgraded.children().empty()) return;
    const kq::Value& matrix = upgraded.valueAt("patcher_matrix");
    ASSERT_EQ(matrix.getType(), kq::Value::kBlob);
    ASSERT_EQ(matrix.getBlobSize(), 512u);
    for (const char* path : {"env1/attack", "env2/release", "env1/attack_p", "env2/repeat_p"})
    {
        const kq::Value& v = upgraded.valueAt(path);
        if (v.getType() == kq::Value::kFloat)
        {
            ASSERT_TRUE(std::isfinite(v.getFloatValue())) << path;
        }
    }
}

TEST(OldPatchFuzz, MutatedPatchesNeverCrash)
{
    const std::vector<std::string> seeds = {
        kq::test::readSynthTestData("oldpatch/final-layout-v66304.xml"),
        kq::test::readSynthTestData("oldpatch/early-layout-v65792.xml"),
        kq::test::readSynthTestData("oldpatch/unversioned.xml"),
        kq::test::readSynthTestData("oldpatch/old-json.kqpreset"),
        "<Rovov a=\"&#x1F600;&lt;\" b='x'/>",
    };
    // Fixed seed, so any failing iteration repeats on every run.
    std::mt19937 rng(20240607u);
    int xmlRead = 0, jsonUpgraded = 0;
    for (int i = 0; i < 6000; ++i)
    {
        // Rotates through the five seeds, giving each 1200 of the 6000 mutations.
        const std::string text = mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);

        std::vector<kq::XmlAttribute> attributes;
        // Run only to catch crashes and sanitizer reports; its attributes are not checked.
        kq::readXmlStartTagAttributes(text.c_str(), attributes);

        const kq::PropertyTree xml = readOldXMLPatch(text.c_str());
        if (!xml.children().empty())
        {
            ++xmlRead;
            // Whenever the XML reader returns a patch, the detector must agree and app_version
            // must be a float.
            ASSERT_TRUE(isOldXMLPatch(text.c_str()));
            ASSERT_EQ(xml.valueAt("app_version").getType(), kq::Value::kFloat);
        }
        // Runs even when xml is empty, so upgrading an empty tree is exercised as well.
        checkUpgraded(upgradeOldPatch(xml));

        const kq::PropertyTree json =
            kq::JSONToValueTree(kq::textToJSON(kq::Text(text.data(), text.size())));
        if (isOldJSONPatch(json))
        {
            const kq::PropertyTree upgraded = upgradeOldPatch(json);
            if (!upgraded.children().empty()) ++jsonUpgraded;
            checkUpgraded(upgraded);
        }
    }
    // The mutations are mild enough that both readers still accept a share of them.
    EXPECT_GT(xmlRead, 100);
    EXPECT_GT(jsonUpgraded, 50);
}

} // namespace
