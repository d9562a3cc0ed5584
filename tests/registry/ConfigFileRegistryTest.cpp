/*
 * Tests ConfigFileRegistry, which reads an INI-style file whose bracketed section names are
 * registry key paths and answers GetRegValue lookups from it, returning the caller's default when
 * the section or name is absent and throwing Error naming the file when the file is malformed. The
 * fixture writes a per-process temporary file and builds a fresh registry on each Read, so every
 * read reflects the file as last written. Later tests cover where the file comes from (DefaultPath
 * and kRegistryFileVariable), the per-thread ObjectLibraryGlobals that hold a replaceable reader,
 * and ReadLibrarySettings, which turns the installation key's values into range-checked
 * LibrarySettings.
 */
#include "registry/ConfigFileRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "ovardx/Error.h"
#include "registry/LibrarySettings.h"

namespace ovardx {
namespace {

namespace fs = std::filesystem;

// Doubled backslashes in the literal become single backslashes, so the section header written to
// the file reads like a registry path.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\OVWEBSERVICE";

class ConfigFileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing
        // one file.
        file_ = fs::temp_directory_path() / ("ovardx_registry_" + std::to_string(getpid()) + ".ini");
    }
    void TearDown() override {
        fs::remove(file_);
        // Unsetting the variable keeps a test that points it at this file from steering the next
        // test's DefaultPath.
        unsetenv(kRegistryFileVariable);
    }

    // Binary mode writes "\r\n" and embedded NUL bytes exactly as given.
    void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

    // "default" as the fallback tells an absent value apart from a present empty one, as the
    // empty= case shows.
    Variant Read(const std::string& key = kKey, const std::string& name = "path") {
        return ConfigFileRegistry(file_.string()).GetRegValue(key, name, Variant("default"));
    }

    fs::path file_;
};

TEST_F(ConfigFileRegistryTest, ReadsValuesBySectionAndNameWithoutRegardToCase) {
    Write("; installation\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\OTHER]\npath=/wrong\n\n"
          "[hkey_local_machine\\software\\orvane\\ovwebservice]\r\n"
          "  PATH = /opt/ovws  \r\n"
          "empty=\n");
    // Section names match regardless of case, spaces around the name and value are trimmed, CRLF
    // endings are read, and lines starting with ';' are skipped.
    EXPECT_EQ(Read(), Variant("/opt/ovws"));
    EXPECT_EQ(Read(kKey, "Path"), Variant("/opt/ovws"));
    EXPECT_EQ(Read(kKey, "empty"), Variant(""));
    EXPECT_EQ(Read(kKey, "absent"), Variant("default"));
    // A parent of the section's key is not the section, so the lookup falls back to the default.
    EXPECT_EQ(Read("HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE", "path"), Variant("default"));
}

TEST_F(ConfigFileRegistryTest, AMissingFileHoldsNoValues) {
    // A file that does not exist behaves like an empty one and does not throw, unlike the
    // unreadable cases below.
    EXPECT_EQ(Read(), Variant("default"));
}

TEST_F(ConfigFileRegistryTest, RefusesFilesThatWouldGiveAWrongValue) {
    const std::string section = std::string("[") + kKey + "]\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"syntax error", section + "path=/opt/ovws\nno value here\n"},
        {"value given twice", section + "path=/a\npath=/b\n"},
        {"section given twice", section + "path=/a\n" + section + "path=/b\n"},
        {"line too long", section + "path=/" + std::string(300, 'x') + "\n"},
        {"binary file", section + std::string("path=/a\0b\n", 10)},
        // The parser would cut the name and match it against a shorter key.
        {"section name too long", "[" + std::string(kKey) + "\\DataExchange]\nBusyTimeout=1\n" + section + "path=/a\n"},
    };
    // Each malformed file must raise kApplicationError with the file path in its description, so
    // the broken file can be found from the message alone.
    for (const auto& c : cases) {
        Write(c.text);
        try {
            Read();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.record().Number, errnum::kApplicationError) << c.what;
            EXPECT_NE(error.record().Description.find(file_.string()), std::string::npos) << c.what;
        }
    }
    fs::remove(file_);
    // A directory at the file's path is refused, whereas a missing path only yields defaults.
    fs::create_directories(file_);
    EXPECT_THROW(Read(), Error);
    fs::remove(file_);
}

TEST_F(ConfigFileRegistryTest, TakesTheLongestLineTheParserHolds) {
    // The line written is "path=" plus 181 characters, 186 in all, and it must be read back whole,
    // while the 306-character line above is refused.
    const std::string path = "/" + std::string(180, 'p');
    Write(std::string("[") + kKey + "]\npath=" + path + "\n");
    EXPECT_EQ(Read(), Variant(path));
}

TEST_F(ConfigFileRegistryTest, LocationComesFromTheEnvironmentOrTheSystemPath) {
    unsetenv(kRegistryFileVariable);
    EXPECT_EQ(ConfigFileRegistry::DefaultPath(), "/etc/ovardx/registry.ini");
    setenv(kRegistryFileVariable, "", 1);
    // An empty variable counts as unset and falls back to the system path.
    EXPECT_EQ(ConfigFileRegistry::DefaultPath(), "/etc/ovardx/registry.ini");
    setenv(kRegistryFileVariable, file_.c_str(), 1);
    EXPECT_EQ(ConfigFileRegistry::DefaultPath(), file_.string());
}

TEST_F(ConfigFileRegistryTest, GlobalsArePerThreadAndReadTheConfiguredFile) {
    Write(std::string("[") + kKey + "]\npath=/srv/ovws\n");
    setenv(kRegistryFileVariable, file_.c_str(), 1);
    // Running in a thread of its own keeps the reader installed by SetRegistry on that thread's
    // globals. Registry is created from the file named by the variable and returned unchanged on
    // repeat calls.
    std::thread([] {
        ObjectLibraryGlobals& globals = ObjectLibraryGlobals::ForThisThread();
        EXPECT_EQ(&globals, &ObjectLibraryGlobals::ForThisThread());
        const auto registry = globals.Registry();
        EXPECT_EQ(registry, globals.Registry());
        EXPECT_EQ(registry->GetRegValue(kKey, "path", Variant("")), Variant("/srv/ovws"));

        struct Fixed : RegistryReader {
            Variant GetRegValue(const std::string&, const std::string&, const Variant&) override { return "/fixed"; }
        };
        globals.SetRegistry(std::make_shared<Fixed>());
        EXPECT_EQ(globals.Registry()->GetRegValue(kKey, "path", Variant("")), Variant("/fixed"));
    }).join();
    ObjectLibraryGlobals* other = nullptr;
    // The address is taken in a second thread and compared with the main thread's own globals,
    // showing that each thread gets a separate object.
    std::thread([&] { other = &ObjectLibraryGlobals::ForThisThread(); }).join();
    EXPECT_NE(other, &ObjectLibraryGlobals::ForThisThread());
}

// Builds the expected settings with every other field left at its LibrarySettings default.
LibrarySettings Settings(int busyTimeout, std::uint64_t maxDocument, bool allowUri) {
    LibrarySettings settings;
    settings.busyTimeoutMilliseconds = busyTimeout;
    settings.maxDocumentBytes = maxDocument;
    settings.allowUriFileNames = allowUri;
    return settings;
}

// The library's settings, read through the thread's reader from the file.
TEST_F(ConfigFileRegistryTest, SettingsComeFromTheInstallationKey) {
    const std::string section = std::string("[") + kKey + "]\npath=/srv/ovws\n";
    const struct {
        std::string values;
        std::optional<LibrarySettings> expected;  // none: refused
    } cases[] = {
        {"", LibrarySettings{}},
        {"BusyTimeout=200\nMaxDocumentSize=1024\nAllowUriFileNames=1\n", Settings(200, 1024, true)},
        {"BusyTimeout=0\nAllowUriFileNames=0\n", Settings(0, LibrarySettings::kDefaultMaxDocumentBytes, false)},
        {"BusyTimeout=abc\n", std::nullopt},
        {"BusyTimeout=-1\n", std::nullopt},
        {"MaxDocumentSize=0\n", std::nullopt},
        {"MaxDocumentSize=4294967296\n", std::nullopt},
        {"AllowUriFileNames=yes\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Write(section + c.values);
        // A new registry per case ensures the values are read from this case's file.
        ConfigFileRegistry registry(file_.string());
        try {
            const LibrarySettings settings = ReadLibrarySettings(registry);
            ASSERT_TRUE(c.expected.has_value()) << "accepted";
            EXPECT_EQ(settings.busyTimeoutMilliseconds, c.expected->busyTimeoutMilliseconds);
            EXPECT_EQ(settings.maxDocumentBytes, c.expected->maxDocumentBytes);
            EXPECT_EQ(settings.allowUriFileNames, c.expected->allowUriFileNames);
        } catch (const Error& error) {
            EXPECT_FALSE(c.expected.has_value()) << error.record().Description;
            // Every refusal describes the bad value with "is not", so a caller can report it as
            // written.
            EXPECT_NE(error.record().Description.find("is not"), std::string::npos) << error.record().Description;
        }
    }
}

// The statement time limit: whole seconds, 0 for none, 30 unless set.
TEST_F(ConfigFileRegistryTest, CommandTimeoutComesFromTheInstallationKey) {
    const std::string section = std::string("[") + kKey + "]\npath=/srv/ovws\n";
    const struct {
        std::string values;
        std::optional<std::int64_t> expected;  // none: refused
    } cases[] = {
        {"", 30}, {"CommandTimeout=5\n", 5}, {"CommandTimeout=0\n", 0}, {"CommandTimeout=2147483647\n", 2147483647},
        {"CommandTimeout=-1\n", std::nullopt}, {"CommandTimeout=5s\n", std::nullopt},
        {"CommandTimeout=2147483648\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Write(section + c.values);
        ConfigFileRegistry registry(file_.string());
        try {
            const std::int64_t seconds = ReadLibrarySettings(registry).commandTimeoutSeconds;
            ASSERT_TRUE(c.expected.has_value()) << "accepted";
            EXPECT_EQ(seconds, *c.expected);
        } catch (const Error& error) {
            EXPECT_FALSE(c.expected.has_value()) << error.record().Description;
            // The description names the CommandTimeout key, so the bad setting can be located.
            EXPECT_NE(error.record().Description.find("CommandTimeout"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ovardx
