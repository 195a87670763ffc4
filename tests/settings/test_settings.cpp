#include "Settings.h"

#include "TestSupport.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

constexpr Settings::Key Count{"Test/Count", "7"};
constexpr Settings::Key Service{"Test/Service", "http://service.example/"};

}  // namespace

// What a number setting reads as, in the settings file, for the two forms:
// a value that is no whole number in range is the built-in value.
TEST(SettingsNumbers, ReadAsWrittenOrTheBuiltInValue)
{
    TestSupport::Sandbox box{false};
    const struct {
        QVariant stored;  // invalid: unset
        qint64 positive;
        qint64 nonNegative;
    } cases[] = {
        {QVariant(), 7, 7},
        {QStringLiteral("12"), 12, 12},
        {12, 12, 12},
        {QStringLiteral("0"), 7, 0},
        {QStringLiteral("-3"), 7, 7},
        {QStringLiteral(""), 7, 7},
        {QStringLiteral("ten"), 7, 7},
        {QStringLiteral("1.5"), 7, 7},
        {QStringLiteral("12abc"), 7, 7},
        // Beyond an int: read as it stands (the reader of a byte limit needs it).
        {QStringLiteral("5000000000"), 5000000000, 5000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        Settings::set(Count, c.stored);
        EXPECT_EQ(Settings::positiveNumber(Count), c.positive);
        EXPECT_EQ(Settings::nonNegativeNumber(Count), c.nonNegative);
        const auto open = Settings::open();
        EXPECT_EQ(Settings::positiveNumber(*open, Count), c.positive);
        EXPECT_EQ(Settings::nonNegativeNumber(*open, Count), c.nonNegative);
    }
}

// Setting a key to nothing removes it: it reads as its built-in value again,
// not as an empty text.
TEST(SettingsText, AnUnsetKeyReadsAsItsBuiltInValue)
{
    TestSupport::Sandbox box{false};
    EXPECT_EQ(Settings::text(Service), QLatin1String("http://service.example/"));
    Settings::set(Service, QStringLiteral("http://other.example"));
    EXPECT_EQ(Settings::text(Service), QLatin1String("http://other.example"));
    EXPECT_EQ(Settings::value(Service).toString(), QLatin1String("http://other.example"));
    Settings::set(Service, QVariant());
    EXPECT_FALSE(Settings::open()->contains(QLatin1String(Service.name)));
    EXPECT_EQ(Settings::text(Service), QLatin1String("http://service.example/"));
    EXPECT_EQ(Settings::value(Service).toString(), QLatin1String("http://service.example/"));
}

// A service's address: the base address without the blanks around it and
// its closing "/", then the program's path.
TEST(SettingsServiceAddress, TheBaseAddressThenThePath)
{
    TestSupport::Sandbox box{false};
    const struct {
        const char *base;  // null: unset (the built-in value)
        const char *path;
        const char *address;
    } cases[] = {
        {nullptr, "/feed", "http://service.example/feed"},
        {"http://127.0.0.1:8080", "/feed", "http://127.0.0.1:8080/feed"},
        {"http://127.0.0.1:8080/", "/feed", "http://127.0.0.1:8080/feed"},
        {"http://127.0.0.1:8080///", "/feed", "http://127.0.0.1:8080/feed"},
        {"  http://127.0.0.1:8080/ \t", "/feed", "http://127.0.0.1:8080/feed"},
        {"http://127.0.0.1:8080/below/", "/feed?q=1", "http://127.0.0.1:8080/below/feed?q=1"},
        {"http://127.0.0.1:8080/", "", "http://127.0.0.1:8080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base ? c.base : "unset");
        Settings::set(Service, c.base ? QVariant(QString::fromLatin1(c.base)) : QVariant());
        EXPECT_EQ(Settings::serviceAddress(Service, QString::fromLatin1(c.path)), QLatin1String(c.address));
        EXPECT_EQ(Settings::serviceAddress(Settings::text(Service), QString::fromLatin1(c.path)), QLatin1String(c.address));
    }
}
