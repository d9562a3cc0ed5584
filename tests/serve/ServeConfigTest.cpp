// The configuration file, the key hashes and the property string: what
// `ovardx serve` refuses before it serves anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ovardx/serve/ErrorScrubber.h"
#include "tools/ovardx/serve/Exchange.h"
#include "tools/ovardx/serve/KeyHash.h"
#include "tools/ovardx/serve/PropsString.h"
#include "tools/ovardx/serve/ServeConfig.h"

namespace ovardx::serve {
namespace {

// One hash of a fresh key, shared by every case; the duplicate-hash case relies on reusing it in
// two sections.
const std::string kHash = HashKey(NewKey());

std::string KeySection(const std::string& extra = {}) {
    return "[key:partner-a]\nhash = " + kHash + "\nuser = 17\n" + extra;
}

TEST(ServeConfigTest, TheDocumentedExampleReads) {
    // The trailing ';' comments on values and section lines are dropped before the values are
    // read.
    const ServeConfig config = ParseServeConfig(
        "[serve]\n"
        "listen = 127.0.0.1:8080          ; address:port\n"
        "connect-string = Provider=SQLite;Data Source=/srv/erp.db\n"
        "setup-type = standard\n"
        "workers = 8\n"
        "max-body-bytes = 67108864\n"
        "\n"
        "[key:partner-a]                  ; one section per API key\n"
        "hash = " + kHash + "\n"
        "user = 17                        ; the ERP user this key acts as\n"
        "language = eng\n",
        "serve.ini");
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 8080);
    EXPECT_EQ(config.connectString, "Provider=SQLite;Data Source=/srv/erp.db");
    EXPECT_EQ(config.workers, 8);
    EXPECT_EQ(config.maxBodyBytes, 67108864u);
    ASSERT_EQ(config.keys.size(), 1u);
    EXPECT_EQ(config.keys[0].id, "partner-a");
    EXPECT_EQ(config.keys[0].user, 17);
    EXPECT_EQ(config.keys[0].language, "eng");
    // Neither tls-cert nor tls-key is given, so TLS is off.
    EXPECT_FALSE(config.Tls());
}

TEST(ServeConfigTest, RefusesWhatCannotServeNamingTheLine) {
    const std::string serve = "[serve]\nconnect-string = Provider=SQLite;Data Source=/srv/erp.db\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases{
        {serve + "lisen = 127.0.0.1:80\n" + KeySection(), "serve.ini:3: unknown name 'lisen' in [serve]"},
        {serve + "workers = 8\nworkers = 9\n" + KeySection(), "serve.ini:4: 'workers' is given twice"},
        {serve + "workers = 0\n" + KeySection(), "serve.ini:3: workers must be a whole number from 1"},
        {serve + "listen = 127.0.0.1\n" + KeySection(), "serve.ini:3: listen must be address:port"},
        {serve + "listen = 127.0.0.1:70000\n" + KeySection(), "serve.ini:3: the port of listen"},
        {"[serve]\nconnect-string = Data Source=/x.db};UserID=16;x={\n" + KeySection(),
         "serve.ini:2: connect-string must hold no braces"},
        {serve + "setup-type = standard;UserID=16\n" + KeySection(), "serve.ini:3: setup-type takes letters"},
        {serve + KeySection("language = eng;UserID=16\n"), "serve.ini:6: language must be two to eight letters"},
        {serve + KeySection("role = admin\n"), "serve.ini:6: unknown name 'role'"},
        {serve + KeySection("language = fr\n"), "serve.ini:6: language 'fr' has no texts: it must be chs, cht or eng"},
        {serve + KeySection("language = ENG\n"), "serve.ini:6: language 'ENG' has no texts"},
        {serve + KeySection() + "[key:b]\nuser = 18\nhash = " + kHash + "\n",
         "serve.ini:8: [key:b] has the same hash as [key:partner-a] on line 4"},
        {serve + "[keys]\nx = 1\n", "serve.ini:4: unknown section [keys]"},
        {serve + "[key:a b]\nuser = 1\n", "serve.ini:4: a key's name"},
        {serve + "[key:a]\nhash = sha256$00$11\nuser = 1\n", "serve.ini:4: hash is not what"},
        {serve + "[key:a]\nuser = 17\n", "serve.ini:4: [key:a] has no hash"},
        {serve, "serve.ini: no [key:NAME] section"},
        {"[serve]\nworkers = 2\n" + KeySection(), "serve.ini: [serve] has no connect-string"},
        {serve + "tls-cert = /etc/cert.pem\n" + KeySection(), "tls-cert and tls-key go together"},
        {serve + "this line has no equals sign\n" + KeySection(), "serve.ini:3: not a section"},
        {serve + "head-timeout = 0\n" + KeySection(), "serve.ini:3: head-timeout must be a whole number from 1"},
        {serve + "max-connections = -1\n" + KeySection(), "serve.ini:3: max-connections must be"},
        {serve + "max-connections-per-address = 1.5\n" + KeySection(),
         "serve.ini:3: max-connections-per-address must be"},
        {serve + "drain-timeout = 1h\n" + KeySection(), "serve.ini:3: drain-timeout must be"},
        {serve + "plan-tsql = " + std::string(300, 'x') + "\n" + KeySection(), "serve.ini:3: the line is too long"},
    };
    // Messages are matched as substrings, so each case gives only the part it pins down.
    for (const Case& c : cases) {
        try {
            ParseServeConfig(c.text, "serve.ini");
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "expected: " << c.message << "\n     got: " << error.what();
        }
    }
}

TEST(ServeConfigTest, ConnectionSettingsHaveDefaultsAndRead) {
    const std::string serve = "[serve]\nconnect-string = Provider=SQLite;Data Source=/srv/erp.db\n";
    // Only the required members are given, so every connection setting takes its default.
    const ServeConfig defaults = ParseServeConfig(serve + KeySection(), "serve.ini");
    EXPECT_EQ(defaults.headTimeoutSeconds, 10);
    EXPECT_EQ(defaults.drainTimeoutSeconds, 10);
    EXPECT_EQ(defaults.maxConnections, 1024);
    EXPECT_EQ(defaults.maxConnectionsPerAddress, 256);
    EXPECT_EQ(defaults.commandTimeoutSeconds, 30);
    // drain-timeout and command-timeout accept 0, while head-timeout and workers refuse it in the
    // cases above; the maximums may exceed their defaults.
    const ServeConfig set = ParseServeConfig(serve +
                                                 "head-timeout = 3\ndrain-timeout = 0\nmax-connections = 5000\n"
                                                 "max-connections-per-address = 600\ncommand-timeout = 0\n" +
                                                 KeySection(),
                                             "serve.ini");
    EXPECT_EQ(set.headTimeoutSeconds, 3);
    EXPECT_EQ(set.drainTimeoutSeconds, 0);
    EXPECT_EQ(set.maxConnections, 5000);
    EXPECT_EQ(set.maxConnectionsPerAddress, 600);
    EXPECT_EQ(set.commandTimeoutSeconds, 0);
}

TEST(ServeConfigTest, KeyHashesAreSaltedAndMatchOnlyTheirKey) {
    const std::string key = NewKey();
    EXPECT_TRUE(IsAcceptableKey(key));
    // Hashing the same key twice gives two stored forms, and KeyMatches accepts the key against
    // either one.
    const std::string first = HashKey(key);
    const std::string second = HashKey(key);
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_TRUE(IsKeyHash(first));
    EXPECT_TRUE(KeyMatches(key, first));
    EXPECT_TRUE(KeyMatches(key, second));
    EXPECT_FALSE(KeyMatches(NewKey(), first));
    EXPECT_FALSE(KeyMatches(key + "x", first));
    // A string in the sha256$salt$digest shape that HashKey did not produce fails, as does a
    // 'plain:' form holding the key itself.
    EXPECT_FALSE(KeyMatches(key, "sha256$" + std::string(32, '0') + "$" + std::string(64, '0')));
    EXPECT_FALSE(KeyMatches(key, "plain:" + key));
}

TEST(ServeConfigTest, KeysAreLongRandomTokens) {
    // 32 characters pass, while 31 or 257 fail, as does any space or semicolon; trailing '='
    // padding is allowed, but a key of '=' alone is not.
    EXPECT_FALSE(IsAcceptableKey("secret"));
    EXPECT_FALSE(IsAcceptableKey(std::string(31, 'a')));
    EXPECT_TRUE(IsAcceptableKey(std::string(32, 'a')));
    EXPECT_FALSE(IsAcceptableKey(std::string(257, 'a')));
    EXPECT_FALSE(IsAcceptableKey(std::string(31, 'a') + " b"));
    EXPECT_FALSE(IsAcceptableKey(std::string(31, 'a') + ";b"));
    EXPECT_TRUE(IsAcceptableKey(std::string(40, 'a') + "=="));
    EXPECT_FALSE(IsAcceptableKey(std::string(40, '=')));
}

TEST(ServeConfigTest, PropertyStringPutsTheLanguageFirstAndTheConnectStringInBraces) {
    // The language leads, the connect string sits in braces so its own semicolons stay inside it,
    // and UserID and Setuptype follow.
    EXPECT_EQ(BuildPropsString("Provider=SQLite;Data Source=/srv/erp.db", 17, "standard", "eng"),
              "Language=eng;ConnectString={Provider=SQLite;Data Source=/srv/erp.db};UserID=17;Setuptype=standard");
}

TEST(ServeConfigTest, ScrubberTakesOutTheDatabaseAndEveryAbsolutePath) {
    // The Data Source path is quoted and holds a space, yet the whole path still becomes
    // [database].
    const ErrorScrubber scrub("Provider=SQLite;Data Source=\"/srv/erp data/erp.db\"");
    EXPECT_EQ(scrub("Error number:-2147467259\nError source:P\nError description:unable to open database file: "
                    "/srv/erp data/erp.db"),
              "Error number:-2147467259\nError source:P\nError description:unable to open database file: [database]");
    // Any other absolute path becomes [path].
    EXPECT_EQ(scrub("The document does not match the schema '/opt/ov/SCHEMA/Delete.xsd': line 4"),
              "The document does not match the schema '[path]': line 4");
    // Slashes in a date or in a relative a/b are left as they are.
    EXPECT_EQ(scrub("bad date 2025/01/01 and a/b"), "bad date 2025/01/01 and a/b");
}

// The statuses hang on these: a three-line text is never the gate's refusal,
// and a lock held past the busy timeout is 503.
}  // namespace
}  // namespace ovardx::serve
