// Our converter over OpenCC's dictionaries against the library's own, on
// texts made of the dictionaries' phrases run together (so that phrases
// overlap and compete at every place), with Latin, line breaks, characters
// no dictionary holds and the private-use characters that carry raw bytes.
#include "chinese.h"
#include "codec.h"
#include "phraseconversion.h"

#include <QDir>
#include <QString>
#include <QTest>

#include <opencc.h>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

const std::string kData = QIRUN_OPENCC_DATA;

std::vector<std::string> keysOf(const std::string& file)
{
    std::vector<std::string> keys;
    std::FILE* fp = std::fopen((kData + "/" + file).c_str(), "rb");
    if (!fp)
        return keys;
    const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
    std::fclose(fp);
    for (const auto& e : *dict->GetLexicon())
        keys.push_back(e->Key());
    return keys;
}

// The keys of a dictionary that hold a character beyond the BMP (four bytes
// in UTF-8 and GB18030, a surrogate pair in the editor's text).
std::vector<std::string> keysBeyondBmpOf(const std::string& file)
{
    std::vector<std::string> keys;
    for (std::string& k : keysOf(file))
        if (std::any_of(k.begin(), k.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; }))
            keys.push_back(std::move(k));
    return keys;
}

}  // namespace

class TestPhraseConversion : public QObject {
    Q_OBJECT
private slots:
    void sameAsTheLibrary_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("sources");  // whose phrases make the text
        QTest::addColumn<QString>("characters");   // whose characters beyond the BMP join them
        QTest::newRow("大陆 → 台湾") << "s2twp.json" << QStringList{"STPhrases.ocd2", "TWPhrases.ocd2"} << "STCharacters.ocd2";
        QTest::newRow("台湾 → 大陆") << "tw2sp.json" << QStringList{"TSPhrases.ocd2", "TWPhrasesRev.ocd2", "TWVariantsRevPhrases.ocd2"} << "TSCharacters.ocd2";
        QTest::newRow("大陆 → 香港") << "s2hk.json" << QStringList{"STPhrases.ocd2", "HKVariants.ocd2"} << "STCharacters.ocd2";
        QTest::newRow("香港 → 大陆") << "hk2s.json" << QStringList{"TSPhrases.ocd2", "HKVariantsRevPhrases.ocd2"} << "TSCharacters.ocd2";
    }
    void sameAsTheLibrary()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, sources);
        QFETCH(QString, characters);
        std::string why;
        const std::unique_ptr<PhraseConversion> ours = PhraseConversion::load(kData + "/" + config.toStdString(), why);
        QVERIFY2(ours, why.c_str());
        const opencc_t theirs = opencc_open(config.toUtf8().constData());
        QVERIFY(theirs != reinterpret_cast<opencc_t>(-1));

        std::vector<std::string> pool;
        for (const QString& s : sources)
            for (std::string& k : keysOf(s.toStdString()))
                pool.push_back(std::move(k));
        const std::vector<std::string> beyondBmp = keysBeyondBmpOf(characters.toStdString());
        QVERIFY(!beyondBmp.empty());
        pool.insert(pool.end(), beyondBmp.begin(), beyondBmp.end());
        QVERIFY2(pool.size() > 100, QByteArray::number(qulonglong(pool.size())).constData());
        const std::vector<std::string> others = {"a", " ", "\n", "\r\n", "Latin 123", "，", "😀", "\xEF\x9C\x80",
                                                  "\xEF\x9F\xBF", "中", "龘", "ー"};
        std::mt19937 random(20261213);
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            if (random() % 5 == 0) {
                text += others[random() % others.size()];
                continue;
            }
            const std::string& phrase = pool[random() % pool.size()];
            // Now and then only a piece of a phrase, cut where a character
            // starts: an unfinished one.
            std::size_t cut = random() % 4 ? phrase.size() : phrase.size() / 2;
            while (cut > 0 && (static_cast<unsigned char>(phrase[cut < phrase.size() ? cut : 0]) & 0xC0) == 0x80)
                --cut;
            text += phrase.substr(0, cut);
        }
        // A part at a time, cut where a character starts, and whole (the
        // whole text goes on several threads).
        const auto startsChar = [&text](std::size_t at) {
            return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        for (const std::size_t size : {std::size_t(64), std::size_t(4096), text.size()}) {
            for (std::size_t from = 0; from < text.size();) {
                std::size_t to = std::min(text.size(), from + size);
                while (!startsChar(to))
                    --to;
                const std::string part = text.substr(from, to - from);
                from = to;
                char* expected = opencc_convert_utf8(theirs, part.data(), part.size());
                QVERIFY2(expected, part.c_str());
                std::u16string converted;
                ours->convertAppend(QString::fromStdString(part).toStdU16String(), converted);
                const std::string got = QString::fromStdU16String(converted).toStdString();
                const bool same = got == expected;
                opencc_convert_utf8_free(expected);
                QVERIFY2(same, part.substr(0, 200).c_str());
            }
        }
        opencc_close(theirs);
    }

    // A large text is converted in parts on every core and each part in
    // blocks, decoding and encoding included: the same bytes as the library's
    // converter gives for it whole, with raw bytes, both line breaks,
    // four-byte characters (beyond the BMP, and U+0080 within it) among the
    // phrases, and a stretch longer than a block without a line feed.
    void largeTextInPartsAsWhole()
    {
        std::vector<std::string> pool = keysOf("STPhrases.ocd2");
        QVERIFY(!pool.empty());
        const std::vector<std::string> beyondBmp = keysBeyondBmpOf("STCharacters.ocd2");
        pool.insert(pool.end(), beyondBmp.begin(), beyondBmp.end());
        std::mt19937 random(7);
        Text text;
        while (text.size() < (std::size_t(5) << 19)) {
            const bool noLineFeeds = text.size() > (std::size_t(1) << 20) && text.size() < (std::size_t(3) << 19);
            const unsigned r = random() % 14;
            text += r == 0 ? Text(noLineFeeds ? "\r" : "\n") : r == 1 ? Text(noLineFeeds ? " " : "\r\n")
                  : r == 2 ? Text("\xFF") : r == 3 ? Text("\xB0") : r == 4 ? Text("\x81\x30\x81\x30")
                           : codec::fromUtf8(pool[random() % pool.size()]);
        }
        const ChineseConversion ours = convertChinese(text, ChineseDirection::ToTraditional, ChineseRegion::Taiwan);
        QVERIFY(ours.ok);
        const opencc_t theirs = opencc_open("s2twp.json");
        const QByteArray utf8 = QString::fromStdU16String(codec::decode(text)).toUtf8();
        char* converted = opencc_convert_utf8(theirs, utf8.constData(), std::size_t(utf8.size()));
        QVERIFY(converted);
        const Text expected = codec::encode(QString::fromUtf8(converted).toStdU16String());
        opencc_convert_utf8_free(converted);
        opencc_close(theirs);
        QVERIFY(ours.text == expected);
    }

    void missingConfigurationSaysWhy()
    {
        std::string why;
        QVERIFY(!PhraseConversion::load(kData + "/no-such.json", why));
        QVERIFY(!why.empty());
    }
};

QTEST_MAIN(TestPhraseConversion)
#include "tst_phraseconversion.moc"
