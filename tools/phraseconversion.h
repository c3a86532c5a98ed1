#pragma once
// OpenCC's conversion of a configuration (segmentation by longest phrase,
// then each dictionary of its chain over each segment), made over the same
// dictionaries held in tries of our own: the library's own converter finds
// a match by asking its dictionaries once for each length and copies each
// segment at each step, about 2.5 MB a second; these tries walk a match
// once. The answer is the library's, character for character (the tests
// compare both on texts made of the dictionaries' own phrases).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PhraseConversion {
public:
    // The configuration file (such as "/usr/share/opencc/s2twp.json") and its
    // dictionaries read; nothing, with why in error, when one cannot be.
    static std::unique_ptr<PhraseConversion> load(const std::string& configFile, std::string& error);

    // Valid UTF-8 in, UTF-8 out. No phrase holds a line break, so parts of
    // a text cut after one convert alone as they do together.
    std::string convert(std::string_view utf8) const;

    struct Trie;
    // A dictionary, or a group of them: the first that has a phrase at a
    // place gives the longest of its own there.
    using Dict = std::vector<std::shared_ptr<const Trie>>;

    ~PhraseConversion();

private:
    PhraseConversion() = default;
    Dict segmentation;
    std::vector<Dict> chain;
};
