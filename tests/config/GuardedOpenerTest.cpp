// The name prompt, the file error messages and the guarded opener, with a
// scripted operator and an in-memory file system.

#include "config/FileAccess.h"
#include "support/MemoryFileSystem.h"
#include "support/Printers.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace hitvane;
using hitvane::test::MemoryFileSystem;
using hitvane::test::ScriptedDialogs;
using hitvane::test::ShownBox;

namespace {

// Box titles shared by several tests; the full question text is checked only where the name in it
// matters.
const QString kCreateTitle = QStringLiteral("Create File?");
const QString kReplaceTitle = QStringLiteral("Replace File?");

// Builds the create question expected for a name, e.g. A.INI gives "The file A.INI does not exist.
// Do you want to create it?".
QString createText(const QString &name)
{
    return "The file " + name + " does not exist. Do you want to create it?";
}

// --- PromptFileName -------------------------------------------------------

TEST(PromptFileName, ShowsTheInputBoxWithPromptTitleAndDefault)
{
    ScriptedDialogs dialogs;
    dialogs.answerInput(QStringLiteral("c:\\windows\\counter.ini"));
    // The box must offer the lower-case path as its default, while the returned name is
    // upper-cased, e.g. c:\windows\counter.ini becomes C:\WINDOWS\COUNTER.INI.
    EXPECT_EQ(PromptFileName(dialogs, "Enter the name of a file to create or open."),
              "C:\\WINDOWS\\COUNTER.INI");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ShownBox::Input);
    EXPECT_EQ(dialogs.shown[0].text, "Enter the name of a file to create or open.");
    EXPECT_EQ(dialogs.shown[0].title, "Enter File Name");
    EXPECT_EQ(dialogs.shown[0].defaultText, "c:\\windows\\counter.ini");
}

TEST(PromptFileName, NormalisesTheAnswer)
{
    struct Case {
        std::optional<QString> answer;
        QString expected;
    };
    // Cancel, an empty answer and an answer of spaces all give an empty name, and spaces inside a
    // path survive; the ß row shows upper-casing turns one letter into two, so the name can grow.
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"     ", ""},
        {"  d:\\web\\Hits.ini ", "D:\\WEB\\HITS.INI"},
        {"c:\\my files\\a.ini", "C:\\MY FILES\\A.INI"},
        {"a1-2.b_c:\\x", "A1-2.B_C:\\X"},
        // only U+0020 is trimmed: a tab or a no-break space stays
        {"\tx.ini\t", "\tX.INI\t"},
        {QString(QChar(0xA0)) + "x ", QString(QChar(0xA0)) + "X"},
        {QString::fromUtf8("stra\u00dfe.ini"), "STRASSE.INI"},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogs;
        dialogs.answerInput(c.answer);
        const QString got = PromptFileName(dialogs, "p");
        EXPECT_EQ(got, c.expected) << (c.answer ? c.answer->toStdString() : "(cancel)");
        // Even on cancel the result must be an empty QString, not a null one.
        EXPECT_FALSE(got.isNull());
    }
}

// --- ReportFileError ------------------------------------------------------

TEST(ReportFileError, ShowsTheMessageOfEachListedNumber)
{
    struct Case {
        FileError number;
        const char *text;
        MessageStyle style;
    };
    // Each listed number shows exactly one box titled File Error; 52 and 64 share one text, and
    // only 68 offers Retry and Cancel.
    const Case cases[] = {
        {FileError(52), "That filename is illegal.", MessageStyle::Exclamation},
        {FileError(54), "Can't open your file for that type of access.", MessageStyle::Exclamation},
        {FileError(55), "That file is already open.", MessageStyle::Exclamation},
        {FileError(57), "The disk is full.", MessageStyle::Exclamation},
        {FileError(62), "This file has a nonstandard end-of-file marker, or an attempt was made to "
                        "read beyond the end-of-file marker.",
         MessageStyle::Exclamation},
        {FileError(64), "That filename is illegal.", MessageStyle::Exclamation},
        {FileError(68), "That device appears to be unavailable.",
         MessageStyle::ExclamationRetryCancel},
        {FileError(71), "The disk is not ready.", MessageStyle::Exclamation},
        {FileError(76), "That path doesn't exist.", MessageStyle::Exclamation},
        {FileError::TooLargeToRewrite,
         "That file is too large to be saved where it is (more than 16 MiB). Nothing was written.",
         MessageStyle::Exclamation},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogs;
        // The scripted answer is one of the buttons the expected style offers, and with either of
        // these two answers every row must end in GiveUp.
        dialogs.answerMessage(c.style == MessageStyle::ExclamationRetryCancel ? MessageAnswer::Cancel
                                                                    : MessageAnswer::Ok);
        SCOPED_TRACE(int(c.number));
        EXPECT_EQ(ReportFileError(dialogs, c.number), FileErrorResponse::GiveUp);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(dialogs.shown[0].title, "File Error");
        EXPECT_EQ(dialogs.shown[0].style, c.style);
    }
}

TEST(ReportFileError, TurnsTheAnswerIntoAResponse)
{
    using A = MessageAnswer;
    // Retry maps to Retry, Ok and Cancel map to GiveUp, and any other answer maps to NotHandled.
    const std::pair<MessageAnswer, FileErrorResponse> cases[] = {
        {A::Ok, FileErrorResponse::GiveUp},
        {A::Cancel, FileErrorResponse::GiveUp},
        {A::Retry, FileErrorResponse::Retry},
        {A(0), FileErrorResponse::NotHandled}, // no answer a box gives
    };
    for (auto [answer, response] : cases) {
        ScriptedDialogs dialogs;
        dialogs.answerMessage(answer);
        EXPECT_EQ(ReportFileError(dialogs, FileError::DeviceUnavailable), response) << int(answer);
    }
}

TEST(ReportFileError, NumbersWithoutAMessageShowNothing)
{
    // Zero, negatives, both 16-bit extremes and neighbours of listed numbers such as 53, 67 and 75
    // give NotHandled and show no box.
    for (int n : {0, -1, -32768, 1, 53, 67, 75, 32767}) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(ReportFileError(dialogs, FileError(n)), FileErrorResponse::NotHandled) << n;
        EXPECT_TRUE(dialogs.shown.empty()) << n;
    }
}

// --- OpenFileGuarded ------------------------------------------------------

struct Opener : ::testing::Test {
    ScriptedDialogs dialogs;
    MemoryFileSystem fs;
    // The file table lives for the whole test, so numbers taken in one case of a table stay taken
    // in the next; looping tests check lowestFree at the end to show that no case kept a number.
    FileTable files;

    // Opens through the fixture's operator, file system and table, and returns the file number, or
    // 0 when nothing was opened.
    qint16 open(const QString &name, OpenMode mode)
    {
        return OpenFileGuarded(name, mode, dialogs, fs, files);
    }
    // A new operator and file system for the next case of a table; the file
    // numbers stay.
    void nextCase()
    {
        dialogs = ScriptedDialogs();
        fs = MemoryFileSystem();
    }
};

TEST_F(Opener, RefusesNamesWithAnyOfTheNineCharactersOrAControlCharacter)
{
    // The nine characters are ; < = > ? [ ] * and the space, so C:\MY FILES\A.INI is refused here
    // even though the name prompt keeps its inner space.
    const QString names[] = {
        "C:\\MY FILES\\A.INI", "A;B", "A<B", "A=B", "A>B", "A?B", "A[B", "A]B", "A*B", " A", "A ",
        // control characters: NUL, 0x01, BEL, TAB, LF, ESC, 0x1F and DEL
        QString("A") + QChar(0) + "B", "A\x01B", "A\aB", "A\tB", "C:\\HITS.INI\n", "A\x1b" "B",
        "A\x1f", "A\x7f",
    };
    for (const QString &name : names) {
        // Control characters print badly, so the trace shows the name as hex bytes.
        SCOPED_TRACE(name.toUtf8().toHex(' ').toStdString());
        nextCase();
        dialogs.answerMessage(MessageAnswer::Ok);
        // The file exists, so the refusal comes from the name alone; zero exists and open calls
        // show that the check runs before the file system is touched.
        fs.files[name] = "x";
        EXPECT_EQ(open(name, ModeWrite), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "That filename is illegal.");
        EXPECT_EQ(dialogs.shown[0].title, "File Error");
        EXPECT_EQ(dialogs.shown[0].style, MessageStyle::Exclamation);
        EXPECT_EQ(fs.existsCalls, 0);
        EXPECT_EQ(fs.openCalls, 0);
    }
}

// Colons, backslashes, the other punctuation and letters above U+007F such as É all pass; as the
// first file opened, the name gets number 1.
TEST_F(Opener, AcceptsEveryOtherCharacter)
{
    // ~ (126) and U+0080 stand right beside the control characters
    const QString name = "C:\\DIR-1\\SUB.DIR\\A_B~C(1)!@#$%^&{}'`,+:" + QString(QChar(0x80))
        + QString(QChar(0xC9)) + ".INI";
    fs.files[name] = "x";
    EXPECT_EQ(open(name, ModeRead), 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Opener, ReadingAnExistingFileAsksNothing)
{
    // An existing file opened for reading asks no question, and its bytes read back unchanged,
    // bare line feed included.
    fs.files["C:\\HITS.INI"] = "a\nb";
    EXPECT_EQ(open("C:\\HITS.INI", ModeRead), 1);
    EXPECT_TRUE(dialogs.shown.empty());
    QByteArray bytes;
    EXPECT_EQ(files.read(1, bytes, 100), FileError::None);
    EXPECT_EQ(bytes, "a\nb");
    EXPECT_EQ(files.close(1), FileError::None);
}

TEST_F(Opener, ReadingAMissingFileAsksToCreateButCreatesNothing)
{
    dialogs.answerMessage(MessageAnswer::Ok);
    // Ok on the create question still returns 0 for a read: nothing is opened and no file is made.
    EXPECT_EQ(open("C:\\HITS.INI", ModeRead), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u); // file not found has no message
    EXPECT_EQ(dialogs.shown[0].text,
              "The file C:\\HITS.INI does not exist. Do you want to create it?");
    EXPECT_EQ(dialogs.shown[0].title, kCreateTitle);
    EXPECT_EQ(dialogs.shown[0].style, MessageStyle::OkCancel);
    EXPECT_FALSE(fs.files.contains("C:\\HITS.INI"));
    EXPECT_EQ(fs.openFiles, 0);
}

TEST_F(Opener, WritingAnExistingFileAsksToReplaceIt)
{
    // Ok on the replace question opens for writing as number 1, and after close the file holds
    // only the new text, so the old content is dropped rather than added to.
    fs.files["C:\\HITS.INI"] = "old";
    dialogs.answerMessage(MessageAnswer::Ok);
    EXPECT_EQ(open("C:\\HITS.INI", ModeWrite), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Replace contents of C:\\HITS.INI?");
    EXPECT_EQ(dialogs.shown[0].title, kReplaceTitle);
    EXPECT_EQ(dialogs.shown[0].style, MessageStyle::ExclamationOkCancel);
    EXPECT_EQ(files.write(1, "new\r\n"), FileError::None);
    EXPECT_EQ(files.close(1), FileError::None);
    EXPECT_EQ(fs.files["C:\\HITS.INI"], "new\r\n");
}

TEST_F(Opener, WritingAMissingFileAsksToCreateIt)
{
    dialogs.answerMessage(MessageAnswer::Ok);
    EXPECT_EQ(open("C:\\HITS.INI", ModeWrite), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, createText("C:\\HITS.INI"));
    EXPECT_EQ(dialogs.shown[0].title, kCreateTitle);
    EXPECT_EQ(dialogs.shown[0].style, MessageStyle::OkCancel);
    EXPECT_EQ(files.close(1), FileError::None);
    // The default "none" tells a missing file apart from an empty one: the created file exists
    // with no bytes.
    EXPECT_EQ(fs.files.value("C:\\HITS.INI", "none"), "");
}

TEST_F(Opener, CancelOfEitherQuestionOpensNothing)
{
    struct Case {
        bool exists;
        OpenMode mode;
        QString title;
    };
    // The rows are the replace question for writing and the create question for writing and for
    // reading; cancel on any of them returns 0 with no open call and leaves the file as it was.
    for (const Case &c : {Case{true, ModeWrite, kReplaceTitle}, Case{false, ModeWrite, kCreateTitle},
                          Case{false, ModeRead, kCreateTitle}}) {
        nextCase();
        if (c.exists)
            fs.files["A.INI"] = "old";
        dialogs.answerMessage(MessageAnswer::Cancel);
        EXPECT_EQ(open("A.INI", c.mode), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, c.title);
        EXPECT_EQ(fs.openCalls, 0);
        EXPECT_EQ(fs.files.value("A.INI", "none"), c.exists ? "old" : "none");
    }
    // Number 1 is still free, so no cancelled case kept a number.
    EXPECT_EQ(files.lowestFree(), 1);
}

TEST_F(Opener, OnlyCancelStopsAtAQuestion)
{
    // Escape on these boxes is Cancel; any other answer goes on.
    dialogs.answerMessage(MessageAnswer::Retry);
    // A Retry answer to the create question counts as going on, and the file opens as number 1.
    EXPECT_EQ(open("A.INI", ModeWrite), 1);
}

TEST_F(Opener, RetryRunsOnlyTheFailedOpenAgainUnderTheSameNumber)
{
    fs.files["A.INI"] = "x";
    QByteArray bytes;
    // numbers 1 to 3 are taken by files opened earlier
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(open("A.INI", ModeRead), i + 1);
    // Two failed opens, each answered Retry, then a success: the existence test runs once and the
    // open runs three times, so only the failed step is repeated.
    fs.openErrors = {FileError::DeviceUnavailable, FileError::DeviceUnavailable};
    // The counters are reset so the checks below count only the fourth call.
    fs.existsCalls = fs.openCalls = 0;
    dialogs.answerMessage(MessageAnswer::Retry);
    dialogs.answerMessage(MessageAnswer::Retry);
    // Number 4, the lowest free one after 1 to 3, is kept through both retries.
    EXPECT_EQ(open("A.INI", ModeRead), 4);
    EXPECT_EQ(fs.existsCalls, 1);
    EXPECT_EQ(fs.openCalls, 3);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const ShownBox &box : dialogs.shown) {
        EXPECT_EQ(box.text, "That device appears to be unavailable.");
        EXPECT_EQ(box.style, MessageStyle::ExclamationRetryCancel);
    }
    EXPECT_TRUE(files.inUse(4));
    EXPECT_EQ(files.read(4, bytes, 100), FileError::None);
    EXPECT_EQ(bytes, "x");
}

TEST_F(Opener, RetryRunsOnlyTheFailedExistenceTestAgain)
{
    // The existence test fails once; after Retry it runs again, finds no file, and the create
    // question follows as the second box.
    fs.existsErrors = {FileError::DeviceUnavailable};
    dialogs.answerMessage(MessageAnswer::Retry);
    dialogs.answerMessage(MessageAnswer::Ok); // the create question, asked once
    EXPECT_EQ(open("A.INI", ModeWrite), 1);
    EXPECT_EQ(fs.existsCalls, 2);
    EXPECT_EQ(fs.openCalls, 1);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, kCreateTitle);
}

TEST_F(Opener, GivingUpAfterAFailureLeavesNothingOpen)
{
    struct Case {
        std::deque<FileError> openErrors;
        std::deque<MessageAnswer> answers; // after the create question
        int boxes;
    };
    using E = FileError;
    using A = MessageAnswer;
    // Boxes counts the create question and then one box per reported failure: two device failures
    // answered Retry then Cancel make 3, while file not found or an unknown number adds none,
    // making 1.
    const Case cases[] = {
        {{E::DeviceUnavailable}, {A::Cancel}, 2},
        {{E::DeviceUnavailable, E::DeviceUnavailable}, {A::Retry, A::Cancel}, 3},
        {{E::DiskNotReady}, {A::Ok}, 2},
        {{E::PathNotFound}, {A::Ok}, 2},
        {{E::DeviceIo}, {A::Ok}, 2},
        {{E::BadFileMode}, {A::Ok}, 2},
        {{E::FileNotFound}, {}, 1},
        {{E::TooManyFiles}, {A::Ok}, 2},
        {{E(1000000)}, {}, 1}, // beyond 16 bits: no known failure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.openErrors[0]));
        nextCase();
        fs.openErrors = c.openErrors;
        // nextCase emptied the file system, so this first answer goes to the create question.
        dialogs.answerMessage(MessageAnswer::Ok);
        for (MessageAnswer a : c.answers)
            dialogs.answerMessage(a);
        EXPECT_EQ(open("A.INI", ModeWrite), 0);
        EXPECT_EQ(int(dialogs.shown.size()), c.boxes);
        // Using up every scripted answer shows that no expected box was skipped, and zero open
        // files shows that giving up left no descriptor open.
        EXPECT_TRUE(dialogs.allAnswersUsed());
        EXPECT_EQ(fs.openFiles, 0);
    }
    EXPECT_EQ(files.lowestFree(), 1);
}

// A file system out of descriptors has no message of its own, but is never
// given up on in silence: at the existence test that would pass for a missing
// file and ask to create one that is there.
TEST_F(Opener, OutOfDescriptorsIsToldAsAFileThatCannotBeOpened)
{
    for (const bool atExistenceTest : {true, false}) {
        SCOPED_TRACE(atExistenceTest ? "existence test" : "open");
        nextCase();
        fs.files["A.INI"] = "x";
        (atExistenceTest ? fs.existsErrors : fs.openErrors) = {FileError::TooManyFiles};
        dialogs.answerMessage(MessageAnswer::Ok);
        // Either way the box shows the text of number 54 from the table above; at the existence
        // test no open is tried, and no create question appears even though the file exists.
        EXPECT_EQ(open("A.INI", ModeRead), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "Can't open your file for that type of access.");
        EXPECT_EQ(dialogs.shown[0].style, MessageStyle::Exclamation);
        EXPECT_EQ(fs.openCalls, atExistenceTest ? 0 : 1);
        EXPECT_EQ(fs.openFiles, 0);
    }
}

TEST_F(Opener, AllNumbersInUseGivesZeroWithoutAMessage)
{
    fs.files["A.INI"] = "x";
    // kMaxFiles opens of the same file all succeed, numbered from 1 upward.
    for (int i = 1; i <= FileTable::kMaxFiles; ++i)
        ASSERT_EQ(open("A.INI", ModeRead), i);
    // One more open returns 0 with no box, and the file system still holds kMaxFiles open files,
    // so the extra open never reached it.
    EXPECT_EQ(open("A.INI", ModeRead), 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(fs.openFiles, FileTable::kMaxFiles);

    // a freed number is taken again, the lowest first
    EXPECT_EQ(files.close(7), FileError::None);
    EXPECT_EQ(files.close(3), FileError::None);
    // 3 was freed after 7 yet is chosen, so the order of closing does not decide which number is
    // reused.
    EXPECT_EQ(open("A.INI", ModeRead), 3);
}

} // namespace
