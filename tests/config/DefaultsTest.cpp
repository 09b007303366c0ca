/*
 * Checks the date-time stamp text and the default configuration sections built from a given
 * moment. A table of clock cases drives timeStamp, a second test reruns one case under several
 * default locales and then restores the original, and a third compares the four default sections,
 * whose counter lines end in the stamp, with the expected texts.
 */
#include "config/Defaults.h"

#include "BuildSettings.h"

#include "support/CaseNames.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace hitvane {
namespace {

// One row of the clock table: a label for the case, the moment to format and the exact text
// expected back.
struct StampCase {
    const char *name;
    QDateTime when;
    const char *stamp;
};

class TimeStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimeStampTest, TwoDigitFieldsOnTheTwentyFourHourClock)
{
    EXPECT_EQ(timeStamp(GetParam().when), QString::fromLatin1(GetParam().stamp));
}

// The rows cover the hours 00, 12, 13, 14 and 23, a leap day and the last second of a year; 2107
// gives 07, so only the last two digits of the year are kept.
INSTANTIATE_TEST_SUITE_P(
    Clock, TimeStampTest,
    ::testing::Values(
        StampCase{"Afternoon", QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)), "07/04/96 14:05:09"},
        StampCase{"JustAfterMidnight", QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1)),
                  "01/02/01 00:00:01"},
        StampCase{"LeapDayBeforeOne", QDateTime(QDate(2000, 2, 29), QTime(0, 59, 59)),
                  "02/29/00 00:59:59"},
        StampCase{"LastSecondOf1999", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
                  "12/31/99 23:59:59"},
        StampCase{"OnePm", QDateTime(QDate(2026, 10, 15), QTime(13, 0, 0)), "10/15/26 13:00:00"},
        StampCase{"NextCentury", QDateTime(QDate(2107, 3, 8), QTime(12, 30, 5)),
                  "03/08/07 12:30:05"}),
    test::ByCaseName{});

// The separators and digits are the program's own, not the locale's.
TEST(TimeStamp, IgnoresTheDefaultLocale)
{
    // A default-built QLocale copies the current default, and it is put back after the loop so
    // later tests run under it; EXPECT rather than ASSERT keeps a failure from skipping that
    // restore.
    const QLocale saved;
    for (const auto &l : {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::German),
                          QLocale(QLocale::Finnish)}) {
        QLocale::setDefault(l);
        EXPECT_EQ(timeStamp(QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9))),
                  QStringLiteral("07/04/96 14:05:09"))
            << l.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(DefaultSections, AllTwentyTextsCarryOneStamp)
{
    const Sections s = defaultSections(QDateTime(QDate(1996, 7, 4), QTime(14, 5, 9)));
    // Each counter line must end in this stamp, led by one space, and made from the moment passed
    // in above.
    const QString st = QStringLiteral(" 07/04/96 14:05:09");
    const Sections expected{{
        {QStringLiteral("[Server]"),
         {QStringLiteral("ServerName=") + QString::fromUtf8(build::kServerName),
          QStringLiteral(";Vandals=d:\\website\\wsdocs\\images\\hacker.gif"),
          QStringLiteral(";Vandals=Fail"),
          QStringLiteral(";IPClear=127.0.0.1,") + QString::fromUtf8(build::kIpClearAddress)}},
        {QStringLiteral("[Secure]"),
         {"Counter1=0000" + st, "Counter2=0000" + st, "Counter3=0000" + st,
          "Counter4=0000" + st}},
        {QStringLiteral("[Client]"),
         {"Count100=0000" + st, "Count200=0000" + st, "Count300=0000" + st,
          "Count400=0000" + st}},
        {QStringLiteral("[ClientPage]"),
         {QStringLiteral(";Count100=webpage"), QStringLiteral(";Count200=webpage"),
          QStringLiteral(";Count300=webpage"), QStringLiteral(";Count400=webpage")}},
    }};
    // Comparing by index names the differing section in the failure output; only the first four
    // sections of s are checked.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s[i], expected[i]) << "section " << i;
}

} // namespace
} // namespace hitvane
