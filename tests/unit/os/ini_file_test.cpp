/*
 * Checks INI handling at two levels: IniDocument, which edits CP932 bytes in memory, and IniBatch,
 * which takes UTF-8 names and values for a named file and puts its changes on disk when UpdateFile
 * is called. Document tests build the input inline and compare the resulting bytes. File tests run
 * in a temporary folder from the IniTest fixture, then compare the raw file bytes and often the
 * folder listing, so a leftover temporary file fails them too. The commit hook is a global shared
 * by the tests and has to be cleared after use. The fixture and the permission tests rely on POSIX
 * calls such as mkdtemp, umask and geteuid.
 */
#include "os/ini_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/cp932.h"
#include "os/file_io.h"
#include "os/ini_document.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR, LF and other control bytes as they are on disk. A file that cannot be
// opened comes back as an empty string, so a comparison with non-empty bytes also shows that the
// file exists and can be read.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream's destructor flushes and closes the file before the
// function returns, so the code under test sees all the bytes. A failed write is not reported
// here.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// PLAUDEX_TEST_DATA_DIR comes from the build. The files behind it are shared, so tests that write
// copy them into their own folder first; opening them in place is for reading.
fs::path dataFile(const char* name) {
    return fs::path(PLAUDEX_TEST_DATA_DIR) / name;
}

// Lists one level of the folder, dot files included, which is how a forgotten temporary file shows
// up.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to allow a plain comparison with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards (permissions restored first).
class IniTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string
        // rather than a literal or a temporary path.
        std::string tmpl = (fs::path(testing::TempDir()) / "plaudex-ini-XXXXXX").string();
        // If this fails, the test body is skipped but TearDown still runs, with an empty m_dir.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // The hook outlives the test that set it. Left in place, it would run in the commits of
        // later tests as well.
        g_iniCommitHookForTesting = nullptr;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_dir, ec)) {
            // Removing an entry needs write and search permission on its folder, and the tests
            // leave a folder with mode 0500 behind. The iterator enters a folder after the loop
            // body has run for it, so the rights are there before the descent.
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    // The name may contain slashes, as in "ro/a.ini", but folders along the way are not created.
    fs::path path(const char* name) const { return m_dir / name; }

    fs::path m_dir;
};

// A visible marker, so that a key stored with an empty value, which reads as "", can be told from
// a key that was not found.
constexpr const char* kDefault = "<default>";

// ---------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    // Names are given in UTF-8, while the file they are looked up in holds CP932.
    const char* section;
    const char* key;
    const char* expected;  // kDefault: the default comes back
};

// Names match without regard to ASCII case or surrounding blanks. That folding must go by
// character, not by byte: ア is 83 41 and ヂ is 83 61, so lowering the trail byte 'A' to 'a' would
// merge the two sections. Likewise ゾ ends in the byte of ']', ー in that of '[' and ソ in that of a
// backslash. One matching pair of quotes comes off a value and protects the blanks inside it; a
// lone or mismatched quote stays. For a repeated key the first one counts.
TEST(IniRead, FollowsTheWindowsProfileRules) {
    const ReadCase cases[] = {
        {"", "Orphan", kDefault},  // keys before the first section cannot be read
        {"Rules", "Orphan", kDefault},
        {"Rules", "ー", "long vowel, its trail byte is '['"},
        {"Rules", "Bracket", "[not a section]"},
        {"Rules", "Spaced", "padded value"},
        {"rULES", "sPACED", "padded value"},
        {" Rules\t", " Spaced ", "padded value"},
        {"Rules", "Tabbed", "x"},
        {"Rules", "Quoted", "  inner  "},
        {"Rules", "Single", "q"},
        {"Rules", "Mixed", "\"x'"},
        {"Rules", "OneQuote", "\""},
        {"Rules", "Empty", ""},
        {"Rules", "Comment", kDefault},
        {"Rules", ";Comment", kDefault},
        {"Rules", "; Indented", kDefault},
        {"Rules", "NoEquals line", kDefault},
        {"Rules", "Dup", "first"},
        {"Rules", "Eq", "a=b"},
        {"Rules", "Lf", "lf line"},
        {"Rules", "Cr", "cr line"},
        {"Rules", "After", "after cr"},
        {"Rules", "Japanese", "日本語の値"},
        {"Rules", "ア", "katakana a"},
        {"Rules", "ヂ", "katakana di"},
        {"Rules", "表", "hyou"},
        {"Rules", "Late", kDefault},  // only the first section of a name counts
        {"Spaced Section", "K", "spaced"},
        {"Unclosed", "K", "unclosed"},
        {"ソース", "K", "so"},
        {"ゾ", "K", "zo"},
        {"ー", "K", "chouon"},
        {"ア", "K", "a"},
        {"ヂ", "K", "di"},
        {"Missing", "K", kDefault},
        {"Rules", "Missing", kDefault},
        {"Rules", "😀", kDefault},  // a name CP932 cannot hold is in no file
    };
    IniBatch ini(dataFile("ini_read_rules.ini").string());
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.expected);
    }
    // Lookups, including those that fall back to the default, must not mark the batch as changed,
    // or a later UpdateFile would rewrite the file for nothing.
    EXPECT_FALSE(ini.Modified());
}

TEST(IniRead, ParsesIntegersOrGivesTheDefault) {
    // Differs from the numbers expected below, so a fallback cannot pass for a parsed value.
    constexpr std::int32_t kDef = -777;
    // Out-of-range numbers are not clamped: "Max" and "Min" give the limits themselves, while
    // "Over" and "Under" give the default. An empty value gives the default too, not zero.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"Dec", 42},
        {"Neg", -17},
        {"Plus", 5},
        {"Blank", 12},
        {"HexDollar", -1},
        {"HexLower", 16},
        {"HexUpper", INT32_MAX},
        {"NegHex", -16},
        {"HexNine", kDef},
        {"HexNone", kDef},
        {"HexBad", kDef},
        {"Max", INT32_MAX},
        {"Min", INT32_MIN},
        {"Over", kDef},
        {"Under", kDef},
        {"Trail", kDef},
        {"Empty", kDef},
        {"Text", kDef},
        {"Fraction", kDef},
        {"SignOnly", kDef},
        {"Missing", kDef},
    };
    IniBatch ini(dataFile("ini_read_rules.ini").string());
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ini.ReadInteger("Numbers", key, kDef), expected);
    }
}

TEST(IniRead, LongValuesComeBackWholeAndASaveLeavesThemAlone) {
    // 3002 bytes, ending in a two-byte character, so a cut at a fixed buffer size would lose or
    // split the tail.
    const std::string message = std::string(3000, 'b') + "\x82\xA0";
    const std::string file = "[s]\r\nk=" + message + "\r\n";
    IniDocument doc(file);
    EXPECT_EQ(doc.value("s", "k").value_or(""), message);
    // Writing back the value just read has to count as no change, however long it is.
    doc.setValue("s", "k", message);
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(doc.bytes(), file);
}

TEST(IniWrite, EveryNameAndValueWrittenReadsBackAsWritten) {
    // Names and values as CP932 bytes: ']' in a name, a name ending in a lone lead byte
    // (whose trail would be the closing ']'), a name whose trail byte is ']' (ゾ 83 5D),
    // values a read would otherwise trim or unquote.
    const struct {
        std::string section;
        std::string value;
    } cases[] = {
        {"a]b", "1"},          {"Walk\x82", "2"},       {"\x83\x5D", "3"},
        {"[x]", "4"},          {"plain", "  padded  "}, {"plain", "\"quoted\""},
        {"plain", "'single'"}, {"plain", "\""},         {"plain", "tab\t"},
        {"plain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + " = " + c.value);
        // The unrelated section ahead of the new one shows, further down, that an awkward header
        // or value does not disturb its neighbours.
        IniDocument doc("[other]\r\nk=0\r\n");
        doc.setValue(c.section, "k", c.value);
        EXPECT_EQ(doc.value(c.section, "k").value_or("<missing>"), c.value);
        // The first check reads from the edited document; this one parses the serialized bytes
        // afresh, as the next program start would. A value like "  padded  " has to be stored in a
        // form that survives the trimming done on reading. The test checks the round trip, not the
        // form chosen.
        IniDocument again(doc.bytes());
        EXPECT_EQ(again.value(c.section, "k").value_or("<missing>"), c.value);
        EXPECT_EQ(again.value("other", "k").value_or("<missing>"), "0");
        // Stored once, it is found again instead of being added a second time.
        const std::string before = again.bytes();
        again.setValue(c.section, "k", c.value);
        EXPECT_EQ(again.bytes(), before);
    }
}

// The three mark bytes stand before the '[', so a parser that wants the bracket first would take
// the header for an ordinary line and lose the section. They are skipped for the lookup but kept
// when the document is written out.
TEST(IniRead, AByteOrderMarkDoesNotHideTheFirstSection) {
    const std::string file = "\xEF\xBB\xBF[plaudex]\r\nExeCounter=3\r\n";
    IniDocument doc(file);
    EXPECT_EQ(doc.value("plaudex", "ExeCounter").value_or(""), "3");
    doc.setValue("plaudex", "ExeCounter", "4");
    EXPECT_EQ(doc.bytes(), "\xEF\xBB\xBF[plaudex]\r\nExeCounter=4\r\n");
}

TEST_F(IniTest, MissingFileGivesDefaultsAndIsNotCreatedByReads) {
    IniBatch ini(path("none.ini").string());
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 3), 3);
    // With nothing written there is nothing to commit, so the call must not leave an empty file
    // behind.
    ini.UpdateFile();
    EXPECT_FALSE(fs::exists(path("none.ini")));
}

// ---------------------------------------------------------------------------------------
// Writing, on the document itself

struct WriteCase {
    // The texts are raw file bytes, with names outside ASCII given as CP932 escapes, because
    // IniDocument does no conversion.
    const char* name;
    std::string before;
    // Applied in order to one document, so a later write sees the lines an earlier one added.
    std::vector<std::array<const char*, 3>> writes;  // section, key, value
    std::string after;
};

// An added line ends in CR LF whatever the file uses, and a rewritten line keeps the ending it
// had. For example, writing A/mykey=new over "\tMyKey \t= old \r" gives "MyKey=new\r": the file's
// spelling and lone CR stay, the blanks around name and value go. A new key goes after the
// section's last key line, ahead of trailing comments, so with x=1 and ;c present, k and then l
// land between them.
TEST(IniWrite, PlacesLinesLikeTheWindowsProfileFunctions) {
    const WriteCase cases[] = {
        {"new section in an empty file", "", {{"s", "k", "v"}}, "[s]\r\nk=v\r\n"},
        {"line end added before a new section", "x=1", {{"s", "k", "v"}}, "x=1\r\n[s]\r\nk=v\r\n"},
        {"LF counts as a line end", "[a]\nx=1\n", {{"s", "k", "v"}}, "[a]\nx=1\n[s]\r\nk=v\r\n"},
        {"header without line end", "[a]", {{"a", "k", "v"}}, "[a]\r\nk=v\r\n"},
        {"new key right after the header when there is no key",
         "[a]\r\n;c\r\n\r\n",
         {{"a", "k", "v"}},
         "[a]\r\nk=v\r\n;c\r\n\r\n"},
        {"new keys after the last key line, in order",
         "[a]\r\nx=1\r\n;c\r\n[b]\r\n",
         {{"a", "k", "1"}, {"A", "l", "2"}},
         "[a]\r\nx=1\r\nk=1\r\nl=2\r\n;c\r\n[b]\r\n"},
        {"existing key keeps its spelling and line end",
         "[a]\r\n\tMyKey \t= old \r[b]\r\n",
         {{"A", "mykey", "new"}},
         "[a]\r\nMyKey=new\r[b]\r\n"},
        {"first of two sections and first of two keys",
         "[a]\r\nk=1\r\nK=2\r\n[A]\r\nk=3\r\n",
         {{"a", "k", "9"}},
         "[a]\r\nk=9\r\nK=2\r\n[A]\r\nk=3\r\n"},
        {"unclosed header takes keys", "[a\r\n", {{"a", "k", "v"}}, "[a\r\nk=v\r\n"},
        {"keys before the first section are not ours",
         "k=0\r\n[a]\r\n",
         {{"a", "k", "v"}},
         "k=0\r\n[a]\r\nk=v\r\n"},
        {"rewriting a key of a new section",
         "",
         {{"s", "k", "1"}, {"S", "K", "2"}},
         "[s]\r\nk=2\r\n"},
        {"trail byte ']' does not end the header",
         "[\x83\x5D]\r\nk=1\r\n",
         {{"\x83\x5D", "k", "2"}},
         "[\x83\x5D]\r\nk=2\r\n"},
        {"ア and ヂ are different sections",
         "[\x83\x41]\r\nk=1\r\n",
         {{"\x83\x61", "k", "2"}},
         "[\x83\x41]\r\nk=1\r\n[\x83\x61]\r\nk=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument doc(c.before);
        for (const auto& [section, key, value] : c.writes) {
            doc.setValue(section, key, value);
        }
        EXPECT_TRUE(doc.modified());
        EXPECT_EQ(doc.bytes(), c.after);
        // What was written reads back within the same batch.
        const auto& [section, key, value] = c.writes.back();
        EXPECT_EQ(doc.value(section, key).value_or(kDefault), value);
    }
}

// The comparison uses the value as a read returns it, so writing v over the quoted and padded "v"
// keeps the quotes and blanks. Repeating a write on a key or section added a moment ago must not
// add it twice either.
TEST(IniWrite, SameValueLeavesTheDocumentUnmodified) {
    const std::string before = "[a]\r\n  k = \"v\"  \r\nempty=\r\n";
    IniDocument doc(before);
    doc.setValue("a", "k", "v");
    doc.setValue("A", "EMPTY", "");
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(doc.bytes(), before);

    doc.setValue("a", "new", "1");
    doc.setValue("a", "new", "1");
    doc.setValue("s", "k", "2");
    doc.setValue("s", "k", "2");
    EXPECT_EQ(doc.bytes(), before + "new=1\r\n[s]\r\nk=2\r\n");

    IniDocument other(before);
    other.setValue("a", "k", "v ");  // reads back as "v", but is not the same text
    EXPECT_TRUE(other.modified());
}

// The check has to come before the edit: a refused write leaves Modified false and the old value
// readable. Line breaks are refused because "two\r\nlines" would become two lines in the file, the
// second outside the value. Characters that CP932 lacks are refused in section, key and value
// alike.
TEST_F(IniTest, WritesThatCannotBeStoredThrowAndChangeNothing) {
    writeBytes(path("a.ini"), "[s]\r\nk=v\r\n");
    IniBatch ini(path("a.ini").string());
    EXPECT_THROW(ini.WriteString("s", "k", "😀"), EncodingError);
    EXPECT_THROW(ini.WriteString("😀", "k", "v"), EncodingError);
    EXPECT_THROW(ini.WriteString("s", "😀", "v"), EncodingError);
    EXPECT_THROW(ini.WriteString("s", "k", "two\r\nlines"), EncodingError);
    EXPECT_THROW(ini.WriteString("s", "k\n", "v"), EncodingError);
    // Raw-byte escapes of LF and CR would put the same bytes into the file.
    EXPECT_THROW(ini.WriteString("s", "k", "a\uF70Ab"), EncodingError);
    EXPECT_THROW(ini.WriteString("s\uF70D", "k", "v"), EncodingError);
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
}

// ---------------------------------------------------------------------------------------
// A whole batch against golden bytes

TEST_F(IniTest, BatchChangesOnlyTheBytesItWrites) {
    const fs::path file = path("plaudex.ini");
    // The input is copied because UpdateFile replaces the file it was given.
    fs::copy_file(dataFile("ini_batch_before.ini"), file);
    {
        IniBatch ini(file.string());
        EXPECT_EQ(ini.ReadInteger("plaudex", "ExeCounter", 0), 5);
        EXPECT_EQ(ini.ReadString("ソース", "GoalMessage", ""), "よくできました");
        ini.WriteInteger("plaudex", "ExeCounter", 6);
        ini.WriteString("plaudex", "NowPointHide", "1");
        ini.WriteString("plaudex", "LastExitDateTime", "2006/08/19 10:00:00");
        ini.WriteInteger("ソース", "Cycle", 24);
        ini.WriteInteger("ゾ", "Equal", 1);
        ini.WriteInteger("ア", "NowPoint", 11);
        ini.WriteString("新しい枠", "GoalMessage", "達成！");
        ini.UpdateFile();
        // A successful commit clears the flag, so calling UpdateFile again would have nothing to
        // write.
        EXPECT_FALSE(ini.Modified());
    }
    // The whole file is compared, so comments, spacing and line ends that the batch did not write
    // are covered as well.
    EXPECT_EQ(readBytes(file), readBytes(dataFile("ini_batch_after.ini")));
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"plaudex.ini"});

    // A new batch takes its values from disk rather than from the edits held by the first. ヂ still
    // has 20 although ア, which differs from it in one bit of the trail byte, was set to 11.
    IniBatch again(file.string());
    EXPECT_EQ(again.ReadInteger("ア", "NowPoint", 0), 11);
    EXPECT_EQ(again.ReadInteger("ヂ", "NowPoint", 0), 20);
    EXPECT_EQ(again.ReadString("新しい枠", "GoalMessage", ""), "達成！");
}

// A slot name read from the file must find its own section again, also when CP932
// holds its characters under another code as well.
TEST_F(IniTest, NamesWithDuplicateCodesFindTheirOwnSection) {
    const fs::path file = path("plaudex.ini");
    const std::string name = "\xED\x40\xFA\x4A\x87\x90";  // the second codes of 纊, Ⅰ and ≒
    // Puts the same name bytes in both places, as the value of Plaudex00 and as a section header;
    // only the number varies between the states before and after.
    const auto content = [&](const char* nowPoint) {
        return "[plaudex]\r\nPlaudex00=" + name + "\r\n[" + name + "]\r\nNowPoint=" + nowPoint +
               "\r\n";
    };
    writeBytes(file, content("1"));
    {
        IniBatch ini(file.string());
        // The name goes straight from the read into the next lookups, so what ReadString returns
        // must lead back to the original bytes.
        const std::string slot = ini.ReadString("plaudex", "Plaudex00", "");
        EXPECT_EQ(ini.ReadInteger(slot, "NowPoint", 0), 1);
        ini.WriteInteger(slot, "NowPoint", 2);
        ini.UpdateFile();
    }
    // Equality of the whole file shows that the header kept its codes and that no second section
    // was added.
    EXPECT_EQ(readBytes(file), content("2"));
}

TEST_F(IniTest, BatchWithoutChangeDoesNotTouchTheFile) {
    const fs::path file = path("plaudex.ini");
    fs::copy_file(dataFile("ini_batch_before.ini"), file);
    // A needless rewrite with equal content would leave the bytes the same, so the inode number is
    // needed to notice it.
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    {
        IniBatch ini(file.string());
        // The three values equal what the file holds, so the helpers should skip the write and
        // leave UpdateFile with nothing to do.
        WriteIntegerIfChanged(ini, "plaudex", "ExeCounter", 5);
        WriteStringIfChanged(ini, "plaudex", "InstallDateTime", "2006/08/18 09:05:03");
        WriteBoolIfChanged(ini, "plaudex", "NowPointHide", true);
        ini.UpdateFile();
    }
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a commit would have renamed a new file in
    EXPECT_EQ(readBytes(file), readBytes(dataFile("ini_batch_before.ini")));
}

// Pending writes are dropped when the batch goes out of scope; a caller who wants them on disk has
// to call UpdateFile.
TEST_F(IniTest, DestructionDoesNotCommit) {
    {
        IniBatch ini(path("a.ini").string());
        ini.WriteString("s", "k", "v");
    }
    EXPECT_FALSE(fs::exists(path("a.ini")));
}

TEST_F(IniTest, NewFileGetsTheUsualModeAndAnExistingOneKeepsItsOwn) {
    // The umask belongs to the whole process. It is fixed at 022 so that the expected mode, 0666
    // without 022 = 0644, does not depend on who runs the tests, and it is put back before
    // anything else happens.
    const mode_t old = umask(022);
    {
        IniBatch ini(path("new.ini").string());
        ini.WriteString("s", "k", "v");
        ini.UpdateFile();
    }
    umask(old);
    EXPECT_EQ(readBytes(path("new.ini")), "[s]\r\nk=v\r\n");
    EXPECT_EQ(fs::status(path("new.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    writeBytes(path("own.ini"), "[s]\r\n");
    // Mode 0640 differs from what a new file got above. The commit puts a new file in place of the
    // old one, so the mode has to be carried over explicitly.
    fs::permissions(path("own.ini"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    IniBatch ini(path("own.ini").string());
    ini.WriteString("s", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(fs::status(path("own.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniTest, SymlinkIsFollowedAndStaysALink) {
    fs::create_directory(path("real"));
    writeBytes(path("real/plaudex.ini"), "[s]\r\nk=1\r\n");
    // A relative target is resolved from the folder of the link, not from the current directory.
    // Renaming a new file onto the link itself would replace the link and leave the real file with
    // its old content, so the commit must work on the target.
    fs::create_symlink("real/plaudex.ini", path("link.ini"));
    // A dangling link gets its target created.
    fs::create_symlink("real/created.ini", path("dangling.ini"));
    for (const char* name : {"link.ini", "dangling.ini"}) {
        IniBatch ini(path(name).string());
        ini.WriteString("s", "k", "2");
        ini.UpdateFile();
        EXPECT_TRUE(fs::is_symlink(path(name))) << name;
    }
    EXPECT_EQ(readBytes(path("real/plaudex.ini")), "[s]\r\nk=2\r\n");
    EXPECT_EQ(readBytes(path("real/created.ini")), "[s]\r\nk=2\r\n");
    // Shows that the target's folder holds the two real files and no temporary one.
    EXPECT_EQ(entries(path("real")), (std::vector<std::string>{"created.ini", "plaudex.ini"}));
}

// ---------------------------------------------------------------------------------------
// Failures: the write error names the path, and the old file stays whole

void expectWriteError(IniBatch& ini, const std::string& path) {
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "UpdateFile did not throw for " << path;
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.path(), path);
        // The usual message, then the system's reason on a line of its own.
        const std::string text = e.what();
        const std::string firstLine = path + " に書き込めません\r\n";
        // Taking the prefix with substr is fine for a shorter message too: it yields what there
        // is, and the comparison fails.
        EXPECT_EQ(text.substr(0, firstLine.size()), firstLine);
        EXPECT_GT(text.size(), firstLine.size());
    }
}

TEST_F(IniTest, UnwritableTargetsRaiseTheWriteError) {
    // These hold for root as well: a folder in place of the file, and a missing folder.
    fs::create_directory(path("folder.ini"));
    const std::string missing = path("no/such/folder/a.ini").string();
    for (const std::string& target : {path("folder.ini").string(), missing}) {
        SCOPED_TRACE(target);
        IniBatch ini(target);
        // Neither target can be read as a file, yet reading gives the default without an
        // exception. The problem comes up at the commit.
        EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
        ini.WriteString("s", "k", "v");
        expectWriteError(ini, target);
        // The change stays pending after the failure, so the caller can try again.
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_TRUE(fs::is_directory(path("folder.ini")));
    // The missing folders were not created on the way, and no temporary file was left.
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"folder.ini"});
}

TEST_F(IniTest, ReadOnlyFileIsNotReplaced) {
    // Honoured for every user, root included, like the read-only flag of the file the
    // settings come from.
    const std::string before = "[s]\r\nk=v\r\n";
    writeBytes(path("ro.ini"), before);
    // Renaming a file over another asks for write permission on the folder, not on the file, so
    // the system alone would let this replace through. The commit has to look at the file's mode
    // itself.
    fs::permissions(path("ro.ini"), fs::perms::owner_read | fs::perms::group_read);
    IniBatch ini(path("ro.ini").string());
    ini.WriteString("s", "k", "changed");
    expectWriteError(ini, path("ro.ini").string());
    EXPECT_EQ(readBytes(path("ro.ini")), before);
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"ro.ini"});
}

TEST_F(IniTest, ReadOnlyFolderRaisesTheWriteError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const std::string before = "[s]\r\nk=v\r\n";
    fs::create_directory(path("ro"));
    writeBytes(path("ro/a.ini"), before);
    // Mode 0500 lets the batch read the file but not create or rename anything beside it. TearDown
    // gives the write permission back.
    fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    IniBatch ini(path("ro/a.ini").string());
    ini.WriteString("s", "k", "changed");
    expectWriteError(ini, path("ro/a.ini").string());
    EXPECT_EQ(readBytes(path("ro/a.ini")), before);
    EXPECT_EQ(entries(path("ro")), std::vector<std::string>{"a.ini"});
}

TEST_F(IniTest, UnreadableFileIsNeverReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    const std::string before = "[s]\r\nk=v\r\n";
    writeBytes(path("secret.ini"), before);
    // Write permission without read permission: a commit could succeed here, but it would start
    // from an empty document. Saving k2 would then wipe out the stored k=v, so the update has to
    // be refused.
    fs::permissions(path("secret.ini"), fs::perms::owner_write);
    IniBatch ini(path("secret.ini").string());
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    ini.WriteString("s", "k2", "v");
    expectWriteError(ini, path("secret.ini").string());
    // Without this, readBytes could not open the file and would return an empty string.
    fs::permissions(path("secret.ini"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readBytes(path("secret.ini")), before);
}

TEST_F(IniTest, CrashBeforeTheRenameLeavesTheOldFile) {
    const fs::path file = path("plaudex.ini");
    fs::copy_file(dataFile("ini_batch_before.ini"), file);
    // Static, so the lambda below can use it without capturing anything.
    static std::string seenTemp;
    // Called with the temporary file's path before the rename. Throwing here stands for a failure
    // at the last moment, and the exception must reach the caller as an IniWriteError with the
    // temporary file removed.
    g_iniCommitHookForTesting = [](const std::string& temp) {
        seenTemp = temp;
        throw std::runtime_error("crash");
    };
    IniBatch ini(file.string());
    ini.WriteInteger("plaudex", "ExeCounter", 6);
    expectWriteError(ini, file.string());
    // A rename is atomic within one file system, which a file in the same folder satisfies.
    EXPECT_EQ(fs::path(seenTemp).parent_path(), m_dir);  // the temporary file sat beside it
    EXPECT_EQ(readBytes(file), readBytes(dataFile("ini_batch_before.ini")));
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"plaudex.ini"});

    // The batch keeps its change, so the next attempt completes it.
    g_iniCommitHookForTesting = nullptr;
    ini.UpdateFile();
    EXPECT_EQ(IniBatch(file.string()).ReadInteger("plaudex", "ExeCounter", 0), 6);
}

// ---------------------------------------------------------------------------------------
// Booleans and the write-if-changed helpers

struct IfChangedCase {
    const char* name;
    // Distinct from an empty string, which stands for a line "k=" with nothing after it.
    std::optional<std::string> stored;  // nothing: the key is missing
    std::function<void(IniBatch&)> write;
    // What Modified should report after the call and before the commit.
    bool writes;
    std::string after;  // the stored text afterwards
};

// The helpers compare in the type they write, not by text: true matches a stored 5, and 16 matches
// 0x10, so both texts stay. Text that does not parse counts as different, so "16 abc" becomes 16.
// A missing key counts as different as well, even for "", false or INT32_MAX, so a default used to
// detect it cannot be mistaken for a stored value.
TEST_F(IniTest, IfChangedHelpersWriteOnlyADifferentValue) {
    const IfChangedCase cases[] = {
        {"empty string, missing key", std::nullopt,
         [](IniBatch& i) { WriteStringIfChanged(i, "s", "k", ""); }, true, ""},
        {"empty string, empty key", "", [](IniBatch& i) { WriteStringIfChanged(i, "s", "k", ""); },
         false, ""},
        {"string compares case", "abc",
         [](IniBatch& i) { WriteStringIfChanged(i, "s", "k", "ABC"); }, true, "ABC"},
        {"string equal", "日本", [](IniBatch& i) { WriteStringIfChanged(i, "s", "k", "日本"); },
         false, "日本"},
        {"true over 5", "5", [](IniBatch& i) { WriteBoolIfChanged(i, "s", "k", true); }, false,
         "5"},
        {"true over text", "abc", [](IniBatch& i) { WriteBoolIfChanged(i, "s", "k", true); }, true,
         "1"},
        {"false over 0", "0", [](IniBatch& i) { WriteBoolIfChanged(i, "s", "k", false); }, false,
         "0"},
        {"false, missing key", std::nullopt,
         [](IniBatch& i) { WriteBoolIfChanged(i, "s", "k", false); }, true, "0"},
        {"16 over 0x10", "0x10", [](IniBatch& i) { WriteIntegerIfChanged(i, "s", "k", 16); }, false,
         "0x10"},
        {"16 over 16 and text", "16 abc",
         [](IniBatch& i) { WriteIntegerIfChanged(i, "s", "k", 16); }, true, "16"},
        {"INT32_MAX, missing key", std::nullopt,
         [](IniBatch& i) { WriteIntegerIfChanged(i, "s", "k", INT32_MAX); }, true, "2147483647"},
        {"INT32_MIN over itself", "-2147483648",
         [](IniBatch& i) { WriteIntegerIfChanged(i, "s", "k", INT32_MIN); }, false, "-2147483648"},
        {"negative, missing key", std::nullopt,
         [](IniBatch& i) { WriteIntegerIfChanged(i, "s", "k", -3); }, true, "-3"},
    };
    for (const IfChangedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are UTF-8; the file holds CP932.
        const auto line = [](const std::string& v) { return "k=" + *cp932::encode(v) + "\r\n"; };
        writeBytes(path("a.ini"), "[s]\r\n" + (c.stored ? line(*c.stored) : ""));
        IniBatch ini(path("a.ini").string());
        c.write(ini);
        EXPECT_EQ(ini.Modified(), c.writes);
        // Called for unchanged cases too; the file must then still hold the original text, such as
        // 5 rather than 1.
        ini.UpdateFile();
        EXPECT_EQ(readBytes(path("a.ini")), "[s]\r\n" + line(c.after));
    }
}

TEST_F(IniTest, ReadBoolAsIntTakesAnyNonZeroAsTrue) {
    writeBytes(path("a.ini"), "[s]\r\nzero=0\r\nfive=5\r\nminus=-1\r\ntext=yes\r\n");
    IniBatch ini(path("a.ini").string());
    // The default passed is the opposite of the expected result for zero, five and minus, which
    // proves that the answer came from the file. For the missing key and for "yes", which is no
    // number, both defaults are tried and each comes back as given.
    EXPECT_FALSE(ReadBoolAsInt(ini, "s", "zero", true));
    EXPECT_TRUE(ReadBoolAsInt(ini, "s", "five", false));
    EXPECT_TRUE(ReadBoolAsInt(ini, "s", "minus", false));
    EXPECT_TRUE(ReadBoolAsInt(ini, "s", "missing", true));
    EXPECT_FALSE(ReadBoolAsInt(ini, "s", "missing", false));
    EXPECT_TRUE(ReadBoolAsInt(ini, "s", "text", true));
    EXPECT_FALSE(ReadBoolAsInt(ini, "s", "text", false));
}

}  // namespace
