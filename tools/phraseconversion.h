#pragma once
// OpenCC's conversion of a configuration (segmentation by longest phrase,
// then each dictionary of its chain over each segment), made over the same
// dictionaries held in tries of our own: the library's own converter finds
// a match by asking its dictionaries once for each length and copies each
// segment at each step, about 2.5 MB a second; these tries walk a match
// once. The answer is the library's, character for character (the tests
// compare both on texts made of the dictionaries' own phrases).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PhraseConversion {
public:
    // The configuration file (such as "/usr/share/opencc/s2twp.json") and its
    // dictionaries read; nothing, with why in error, when one cannot be.
    static std::unique_ptr<PhraseConversion> load(const std::string& configFile, std::string& error);

    // Valid UTF-16 in (the editor's decoded text: no trip through UTF-8, which
    // cost more than the conversion), its conversion appended to out. No
    // phrase holds a line break, so parts of a text cut after one convert
    // alone as they do together.
    void convertAppend(std::u16string_view text, std::u16string& out) const;

    struct Trie;
    // A dictionary, or a group of them: the first that has a phrase at a
    // place gives the longest of its own there.
    struct Dict {
        std::vector<std::shared_ptr<const Trie>> tries;
        // A bit for each BMP unit that can start a phrase of one of them (for
        // a character beyond the BMP, its high surrogate): most characters
        // start none and are passed over without a look into a trie.
        std::vector<std::uint64_t> starters = std::vector<std::uint64_t>(65536 / 64, 0);
        bool mayStart(char16_t u) const { return starters[u >> 6] >> (u & 63) & 1; }
    };

    ~PhraseConversion();

private:
    PhraseConversion() = default;
    // A segment through the chain onto out; phrase, the segmentation's value
    // when the segment is one of its phrases.
    void convertSegment(const char16_t* s, std::size_t n, const std::u16string* phrase, std::u16string& out,
                        std::u16string (&scratch)[2]) const;
    Dict segmentation;
    std::vector<Dict> chain;
    // When the first step opens with the segmentation's dictionary: the
    // first step's other dictionaries, all that can match between phrases.
    bool firstStepFollowsSegmentation = false;
    Dict firstStepRest;
};
