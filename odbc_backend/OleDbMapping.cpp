/*
 * Translates a SQL Server OLE DB connection string into an ODBC connection string for the chosen
 * driver. ParseOleDbProperties splits the text into key/value pairs using OLE DB quoting.
 * MapOleDbToOdbc looks each key up in kKeys by any of its spellings; it refuses unknown,
 * unsupported or repeated properties and drops ignored ones. It then writes the ODBC keys one
 * property at a time, in a fixed order, with values spelled for the driver's dialect. Every
 * refusal raises kOpenError with a message naming the key.
 */
#include "odbc_backend/OleDbMapping.h"

#include <array>
#include <charconv>
#include <map>

#include "object_library/Text.h"
#include "database/ProviderError.h"

namespace ovardx::odbc {

namespace {

// What a key of the SQL Server OLE DB providers stands for.
enum class Property {
    Provider,
    Server,
    Database,
    User,
    Password,
    IntegratedSecurity,
    Encrypt,
    TrustServerCertificate,
    ConnectTimeout,
    ApplicationName,
    Language,
    ApplicationIntent,
    MultiSubnetFailover,
    FailoverPartner,
    ServerSpn,
    HostNameInCertificate,
    Authentication,
    ConnectRetryCount,
    ConnectRetryInterval,
    NetworkLibrary,
    Ignored,      // no ODBC equivalent, and nothing the library relies on changes
    Unsupported,  // would change what is connected to or how, and cannot be honoured here
};

// Pairs one spelling of a key with its property; several spellings share one property.
struct KeyName {
    std::string_view name;
    Property property;
};

// The documented keys of SQLOLEDB, SQLNCLI and MSOLEDBSQL (initialization
// strings and provider strings), by every name they are known by.
constexpr std::array kKeys{
    KeyName{"Provider", Property::Provider},
    KeyName{"Data Source", Property::Server},
    KeyName{"Server", Property::Server},
    KeyName{"Address", Property::Server},
    KeyName{"Addr", Property::Server},
    KeyName{"Network Address", Property::Server},
    KeyName{"Initial Catalog", Property::Database},
    KeyName{"Database", Property::Database},
    KeyName{"User ID", Property::User},
    KeyName{"UID", Property::User},
    KeyName{"Password", Property::Password},
    KeyName{"PWD", Property::Password},
    KeyName{"Integrated Security", Property::IntegratedSecurity},
    KeyName{"Trusted_Connection", Property::IntegratedSecurity},
    KeyName{"Encrypt", Property::Encrypt},
    KeyName{"Use Encryption for Data", Property::Encrypt},
    KeyName{"TrustServerCertificate", Property::TrustServerCertificate},
    KeyName{"Trust Server Certificate", Property::TrustServerCertificate},
    KeyName{"Connect Timeout", Property::ConnectTimeout},
    KeyName{"Connection Timeout", Property::ConnectTimeout},
    KeyName{"Timeout", Property::ConnectTimeout},
    KeyName{"Application Name", Property::ApplicationName},
    KeyName{"APP", Property::ApplicationName},
    KeyName{"Current Language", Property::Language},
    KeyName{"Language", Property::Language},
    KeyName{"Application Intent", Property::ApplicationIntent},
    KeyName{"ApplicationIntent", Property::ApplicationIntent},
    KeyName{"MultiSubnetFailover", Property::MultiSubnetFailover},
    KeyName{"Multi Subnet Failover", Property::MultiSubnetFailover},
    KeyName{"Failover Partner", Property::FailoverPartner},
    KeyName{"Failover_Partner", Property::FailoverPartner},
    KeyName{"Server SPN", Property::ServerSpn},
    KeyName{"ServerSPN", Property::ServerSpn},
    KeyName{"Host Name In Certificate", Property::HostNameInCertificate},
    KeyName{"HostNameInCertificate", Property::HostNameInCertificate},
    KeyName{"Authentication", Property::Authentication},
    KeyName{"Connect Retry Count", Property::ConnectRetryCount},
    KeyName{"ConnectRetryCount", Property::ConnectRetryCount},
    KeyName{"Connect Retry Interval", Property::ConnectRetryInterval},
    KeyName{"ConnectRetryInterval", Property::ConnectRetryInterval},
    KeyName{"Network Library", Property::NetworkLibrary},
    KeyName{"Network", Property::NetworkLibrary},
    KeyName{"Net", Property::NetworkLibrary},
    // OLE DB's own idea of showing the password back (ADO's ConnectionString).
    KeyName{"Persist Security Info", Property::Ignored},
    KeyName{"Workstation ID", Property::Ignored},
    KeyName{"WSID", Property::Ignored},
    KeyName{"Packet Size", Property::Ignored},
    // ODBC text arrives as Unicode: there is no code page to translate through.
    KeyName{"Auto Translate", Property::Ignored},
    KeyName{"AutoTranslate", Property::Ignored},
    KeyName{"Use Procedure for Prepare", Property::Ignored},
    KeyName{"Locale Identifier", Property::Ignored},
    KeyName{"MARS Connection", Property::Ignored},
    KeyName{"MarsConn", Property::Ignored},
    KeyName{"DataTypeCompatibility", Property::Ignored},
    KeyName{"Tag with column collation when possible", Property::Ignored},
    // Pooling is the connection's own; prompting never happens.
    KeyName{"OLE DB Services", Property::Ignored},
    KeyName{"Prompt", Property::Ignored},
    // The library only reads; its connection enforces that itself.
    KeyName{"Mode", Property::Ignored},
    KeyName{"General Timeout", Property::Ignored},
    KeyName{"Transparent Network IP Resolution", Property::Ignored},
    KeyName{"TransparentNetworkIPResolution", Property::Ignored},
    KeyName{"Failover Partner SPN", Property::Ignored},
    KeyName{"Initial File Name", Property::Unsupported},
    KeyName{"AttachDBFileName", Property::Unsupported},
    KeyName{"Access Token", Property::Unsupported},
    KeyName{"Extended Properties", Property::Unsupported},
    KeyName{"Server Certificate", Property::Unsupported},
    KeyName{"ServerCertificate", Property::Unsupported},
};

// Provider names without a version suffix, compared case-insensitively; IsSqlServerProvider's loop
// skips the trailing empty entry.
constexpr std::array<std::string_view, 7> kProviders = {"SQLOLEDB",  "MSOLEDBSQL", "MSOLEDBSQL19", "SQLNCLI",
                                                         "SQLNCLI10", "SQLNCLI11",  ""};

// Being [[noreturn]] lets the helpers below end value-returning paths with a refusal.
[[noreturn]] void Refuse(const std::string& why) {
    sqlite::RaiseProviderError(sqlite::kOpenError, "Connection string refused: " + why);
}

// Linear, case-insensitive search over kKeys; returns null for a key that none of the listed
// spellings match.
const KeyName* FindKey(std::string_view key) {
    for (const KeyName& known : kKeys)
        if (EqualsNoCase(known.name, key)) return &known;
    return nullptr;
}

// Spots a password whose unquoted ';' split it, so that the rest of it, surfacing as a stray piece
// or key, is refused.
bool IsPasswordKey(std::string_view key) {
    const KeyName* known = FindKey(key);
    return known != nullptr && known->property == Property::Password;
}

// Yes/no values as the providers spell them.
bool Flag(const Attribute& attribute, bool allowSspi = false) {
    // Upper-casing makes the comparison case-insensitive. 'SSPI' counts as true only where
    // allowSspi is set, as for Integrated Security, and any other value, empty included, is
    // refused.
    const std::string value = ToUpperAscii(attribute.value);
    if (value == "TRUE" || value == "YES" || value == "1" || (allowSspi && value == "SSPI")) return true;
    if (value == "FALSE" || value == "NO" || value == "0") return false;
    Refuse("'" + attribute.key + "' must be true or false, not '" + attribute.value + "'");
}

// The whole value must be decimal digits from 0 to 65535. from_chars takes no sign, the end check
// refuses '30s', and an empty value fails explicitly.
std::uint32_t Seconds(const Attribute& attribute) {
    std::uint32_t seconds = 0;
    const std::string_view text = attribute.value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || seconds > 65535)
        Refuse("'" + attribute.key + "' must be a number of seconds from 0 to 65535, not '" + attribute.value + "'");
    return seconds;
}

struct ServerAddress {
    std::string host;  // with "\instance" when one is named
    // Empty when no port is given; otherwise one to five decimal digits, with no range check.
    std::string port;
};

// "host", "host,port", "host\instance", "tcp:host,port"; "(local)" and "."
// are this machine.
ServerAddress ParseServer(const Attribute& attribute) {
    // Only a leading 'tcp:' followed by more text is stripped, and any ':' left means another
    // protocol, so it is refused; 'tcp:' alone is refused too. E.g. 'tcp:db1, 1433' gives host
    // 'db1' and port '1433'.
    std::string_view value = TrimSpace(attribute.value);
    if (value.size() > 4 && EqualsNoCase(value.substr(0, 4), "tcp:")) value.remove_prefix(4);
    if (value.find(':') != std::string_view::npos)
        Refuse("'" + attribute.key + "' names a protocol other than TCP ('" + attribute.value +
               "'); only TCP reaches SQL Server from here");
    ServerAddress address;
    const std::size_t comma = value.find(',');
    address.host = std::string(TrimSpace(value.substr(0, comma)));
    if (comma != std::string_view::npos) {
        address.port = std::string(TrimSpace(value.substr(comma + 1)));
        const bool digits = !address.port.empty() && address.port.size() <= 5 &&
                            address.port.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) Refuse("'" + attribute.key + "' has a port that is no number: '" + attribute.value + "'");
    }
    // '(local)' and '.' become localhost and a named instance is kept, e.g. '.\INST' becomes
    // 'localhost\INST'.
    if (address.host == "(local)" || address.host == ".") address.host = "localhost";
    if (address.host.starts_with("(local)\\") || address.host.starts_with(".\\"))
        address.host = "localhost" + address.host.substr(address.host.find('\\'));
    // Checked after the mapping, so ',1433' alone, with an empty host, is refused.
    if (address.host.empty()) Refuse("'" + attribute.key + "' names no server");
    return address;
}

// Encrypt as the driver spells it; nothing when the driver has no spelling
// for the value.
std::string EncryptValue(const Attribute& attribute, DriverDialect dialect) {
    // Maps the providers' spellings onto three states: on, off and strict. FreeTDS takes require
    // or request and has no strict, and Driver 17 refuses Strict. The vendor drivers otherwise get
    // Yes, No or Strict, e.g. 'Optional' gives 'No' for Driver 18 and 'request' for FreeTDS.
    const std::string value = ToUpperAscii(attribute.value);
    const bool on = value == "TRUE" || value == "YES" || value == "MANDATORY" || value == "1";
    const bool off = value == "FALSE" || value == "NO" || value == "OPTIONAL" || value == "0";
    const bool strict = value == "STRICT";
    if (!on && !off && !strict)
        Refuse("'" + attribute.key + "' must be true, false, mandatory, optional or strict, not '" + attribute.value + "'");
    if (dialect == DriverDialect::FreeTds) {
        if (strict) Refuse("'" + attribute.key + "=strict' is not supported by the FreeTDS driver");
        return on ? "require" : "request";
    }
    if (strict && dialect == DriverDialect::Vendor17)
        Refuse("'" + attribute.key + "=strict' needs ODBC Driver 18 for SQL Server");
    return strict ? "Strict" : on ? "Yes" : "No";
}

}  // namespace

// Scans left to right, and each piece ends at the first '=' or ';'. A piece with no '=' before its
// ';' must be empty, as in ';;' or a trailing ';', or it is refused. Keys and unquoted values are
// trimmed of spaces. A value quoted with ' or " may hold ';' and '=', reads a doubled quote as
// one, and may be followed only by spaces before the next ';'. Repeated keys are kept here and
// refused by MapOleDbToOdbc.
std::vector<Attribute> ParseOleDbProperties(std::string_view text) {
    std::vector<Attribute> properties;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        const std::size_t semicolon = text.find(';', i);
        // When neither character is found, min is npos and substr takes the rest of the text.
        const std::string_view piece = TrimSpace(text.substr(i, std::min(equals, semicolon) - i));
        if (semicolon < equals || equals == std::string_view::npos) {
            // After an unquoted password the piece may be the rest of it.
            if (!piece.empty() && !properties.empty() && IsPasswordKey(properties.back().key))
                Refuse("a piece without '=' follows the password (quote a password that holds ';')");
            if (!piece.empty()) Refuse("'" + std::string(piece) + "' has no value");
            if (semicolon == std::string_view::npos) break;
            i = semicolon + 1;
            continue;
        }
        Attribute property{std::string(piece), {}};
        // E.g. '=x' gives an empty key and is refused.
        if (property.key.empty()) Refuse("a value without a key");
        i = equals + 1;
        while (i < text.size() && IsAsciiSpace(text[i])) ++i;
        // Spaces after '=' are skipped before looking for a quote, so a value like ' "a"' is still
        // read as quoted.
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            for (;;) {
                if (i >= text.size()) Refuse("the value of '" + property.key + "' has no closing quote");
                if (text[i] == quote) {
                    // A doubled quote inside the quotes stands for one, e.g. 'it''s' yields it's.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        property.value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                property.value += text[i++];
            }
            // The npos case passes npos as the length, so substr takes the rest without computing
            // end - i.
            const std::size_t end = text.find(';', i);
            if (!TrimSpace(text.substr(i, end == std::string_view::npos ? end : end - i)).empty())
                Refuse("text after the quoted value of '" + property.key + "'");
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(';', i);
            property.value = std::string(TrimSpace(text.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        properties.push_back(std::move(property));
    }
    return properties;
}

// A numeric suffix after the first dot is stripped, e.g. 'SQLNCLI11.1' gives 'SQLNCLI11'. An empty
// or non-numeric suffix, as in 'SQLOLEDB.', rejects the name. An empty provider value matches
// nothing.
bool IsSqlServerProvider(std::string_view provider) {
    provider = TrimSpace(provider);
    // A version suffix: "SQLOLEDB.1", "SQLNCLI11.1".
    if (const std::size_t dot = provider.find('.'); dot != std::string_view::npos) {
        const std::string_view version = provider.substr(dot + 1);
        if (version.empty() || version.find_first_not_of("0123456789") != std::string_view::npos) return false;
        provider = provider.substr(0, dot);
    }
    for (const std::string_view known : kProviders)
        if (!known.empty() && EqualsNoCase(known, provider)) return true;
    return false;
}

OdbcTarget MapOleDbToOdbc(std::string_view connectString, const SqlServerDriver& driver) {
    const std::vector<Attribute> properties = ParseOleDbProperties(connectString);
    // Keyed by property, so each property is held once whatever spelling gave it. The emplace
    // below names the earlier spelling when a second arrives, e.g. Server and Data Source
    // together.
    std::map<Property, Attribute> given;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const Attribute& property = properties[i];
        const KeyName* known = FindKey(property.key);
        // After an unquoted password that held ';' the "key" may be the rest of it.
        if (known == nullptr && i > 0 && IsPasswordKey(properties[i - 1].key))
            Refuse("an unknown key follows the password (quote a password that holds ';')");
        if (known == nullptr)
            Refuse("the key '" + property.key +
                   "' is not a key of the SQL Server OLE DB providers (see the README for the keys that are mapped "
                   "to ODBC)");
        if (known->property == Property::Unsupported)
            Refuse("the key '" + property.key + "' cannot be honoured through ODBC");
        // Ignored keys are dropped before the repeat check, so they may appear more than once.
        if (known->property == Property::Ignored) continue;
        const auto [entry, added] = given.emplace(known->property, property);
        if (!added) Refuse("'" + property.key + "' is given twice (also as '" + entry->second.key + "')");
    }
    const auto find = [&given](Property property) -> const Attribute* {
        const auto entry = given.find(property);
        return entry == given.end() ? nullptr : &entry->second;
    };
    const bool freeTds = driver.dialect == DriverDialect::FreeTds;
    const auto unsupportedHere = [&](const Attribute& attribute) {
        Refuse("the key '" + attribute.key + "' has no equivalent in the driver '" + driver.name + "'");
    };

    OdbcTarget target;
    target.context.driver = driver.name;
    std::string& out = target.connectionString;
    // Each value passes through OdbcValue before being appended as key=value;.
    const auto add = [&out](std::string_view key, std::string_view value) {
        out += std::string(key) + "=" + OdbcValue(value) + ";";
    };
    // The driver name goes inside braces with each '}' doubled, so a name holding '}' cannot close
    // the braces early.
    out = "Driver={";
    for (const char c : driver.name) out += c == '}' ? std::string("}}") : std::string(1, c);
    out += "};";

    // A missing Provider is accepted; one that is given must name a SQL Server provider.
    if (const Attribute* provider = find(Property::Provider); provider && !IsSqlServerProvider(provider->value))
        Refuse("the provider '" + provider->value + "' is not a SQL Server provider");
    const Attribute* server = find(Property::Server);
    if (server == nullptr) Refuse("it names no server (Data Source or Server)");
    const ServerAddress address = ParseServer(*server);
    // FreeTDS takes the port as a key of its own, while the vendor drivers take 'host,port' in
    // Server. E.g. host db1 with port 1433 gives Server=db1 plus Port=1433, or Server=db1,1433.
    if (freeTds) {
        add("Server", address.host);
        if (!address.port.empty()) add("Port", address.port);
    } else {
        add("Server", address.port.empty() ? address.host : address.host + "," + address.port);
    }
    if (const Attribute* database = find(Property::Database)) add("Database", database->value);

    const Attribute* integrated = find(Property::IntegratedSecurity);
    // Flag refuses an unreadable value even here. When the flag reads false, user and password are
    // written instead.
    if (integrated != nullptr && Flag(*integrated, true)) {
        // Integrated security wins over a user and password, as with the providers.
        add("Trusted_Connection", "Yes");
    } else {
        if (const Attribute* user = find(Property::User)) add("UID", user->value);
        if (const Attribute* password = find(Property::Password)) {
            add("PWD", password->value);
            // The password is also kept in the error context as its secret.
            target.context.secret = password->value;
        }
    }

    // An explicit Encrypt always wins, and FreeTDS calls the key Encryption. Without one, the
    // vendor drivers get the provider's default and FreeTDS gets no key at all.
    if (const Attribute* encrypt = find(Property::Encrypt)) {
        add(freeTds ? "Encryption" : "Encrypt", EncryptValue(*encrypt, driver.dialect));
    } else if (!freeTds) {
        // The providers' own default: MSOLEDBSQL19 encrypts, the older ones do
        // not. Driver 18 alone would encrypt and check the certificate.
        const Attribute* provider = find(Property::Provider);
        // Only a provider starting with MSOLEDBSQL19, in any case and with or without a suffix,
        // turns encryption on by default.
        const bool mandatory = provider && ToUpperAscii(TrimSpace(provider->value)).starts_with("MSOLEDBSQL19");
        add("Encrypt", mandatory ? "Yes" : "No");
    }
    if (const Attribute* trust = find(Property::TrustServerCertificate)) {
        // Flag still runs for FreeTDS, so a malformed value is refused even though nothing is
        // written.
        const bool on = Flag(*trust);
        // FreeTDS checks a certificate only when freetds.conf names a CA file.
        if (!freeTds) add("TrustServerCertificate", on ? "Yes" : "No");
    }
    // Kept out of the string: Connect applies it as SQL_ATTR_LOGIN_TIMEOUT and folds it into the
    // pool key.
    if (const Attribute* timeout = find(Property::ConnectTimeout)) target.loginTimeoutSeconds = Seconds(*timeout);
    if (const Attribute* application = find(Property::ApplicationName)) add("APP", application->value);
    if (const Attribute* language = find(Property::Language)) add("Language", language->value);
    if (const Attribute* intent = find(Property::ApplicationIntent)) {
        // Compared case-insensitively and written back in its canonical spelling.
        const std::string value = ToUpperAscii(intent->value);
        if (value != "READONLY" && value != "READWRITE")
            Refuse("'" + intent->key + "' must be ReadOnly or ReadWrite, not '" + intent->value + "'");
        add("ApplicationIntent", value == "READONLY" ? "ReadOnly" : "ReadWrite");
    }
    if (const Attribute* failover = find(Property::MultiSubnetFailover)) {
        const bool on = Flag(*failover);
        if (!freeTds) add("MultiSubnetFailover", on ? "Yes" : "No");
    }
    if (const Attribute* partner = find(Property::FailoverPartner)) {
        // unsupportedHere raises, so the add after it runs only for the vendor drivers.
        if (freeTds) unsupportedHere(*partner);
        add("Failover_Partner", partner->value);
    }
    if (const Attribute* spn = find(Property::ServerSpn)) add("ServerSPN", spn->value);
    if (const Attribute* host = find(Property::HostNameInCertificate)) {
        // Only Driver 18 takes HostNameInCertificate; Driver 17 and FreeTDS refuse it.
        if (driver.dialect != DriverDialect::Vendor18) unsupportedHere(*host);
        add("HostNameInCertificate", host->value);
    }
    if (const Attribute* authentication = find(Property::Authentication)) {
        if (freeTds) unsupportedHere(*authentication);
        add("Authentication", authentication->value);
    }
    // Both retry settings are validated as 0 to 65535 for every driver, but written only for the
    // vendor drivers.
    for (const auto& [property, name] : {std::pair{Property::ConnectRetryCount, "ConnectRetryCount"},
                                         std::pair{Property::ConnectRetryInterval, "ConnectRetryInterval"}}) {
        if (const Attribute* retry = find(property)) {
            const std::uint32_t value = Seconds(*retry);
            if (!freeTds) add(name, std::to_string(value));
        }
    }
    // Only dbmssocn is allowed, compared case-insensitively after trimming, matching ParseServer's
    // refusal of protocols other than TCP.
    if (const Attribute* network = find(Property::NetworkLibrary); network && !EqualsNoCase(TrimSpace(network->value), "dbmssocn"))
        Refuse("'" + network->key + "' names a network library other than TCP (dbmssocn)");
    return target;
}

}  // namespace ovardx::odbc
