/*
 * Tests the session layer's XML bridge: the path helpers AddBackslash and FileNameOfPath, the
 * schema folder that EnsureSchemaFolder reads from the thread's configuration reader, and
 * WriteXml, ReadXml and ReadXmlItems, which pass a list, a document, a schema path and a root name
 * to the components registered under kXmlWriterProgId and kXmlReaderProgId. Fakes take the place
 * of the configuration reader and both components, so a test can see exactly what the bridge
 * passes on and can choose what comes back. Schema-folder tests run on new threads because the
 * folder is kept per thread. Call tests register the fakes as fixture members and build a
 * temporary SCHEMA folder that holds only ArApPlan.xsd. The last test runs the real components
 * against fixture files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include "XmlTestSupport.h"
#include "object_library/LibraryFolder.h"
#include "object_library/ObjectLibraryGlobals.h"
#include "ovardx/ComponentRegistry.h"
#include "ovardx/Error.h"
#include "registry/LibrarySettings.h"
#include "session/SchemaFolder.h"
#include "session/XmlBridge.h"

namespace ovardx::xmltest {
namespace {

using testing::HasSubstr;

// The empty path stays empty rather than becoming a lone separator, and a path that already ends
// in "/" or "\", including the root "/", gets no second separator.
TEST(XmlBridgeTest, AddBackslash) {
    static const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/opt/app", "/opt/app/"},
        {"/opt/app/", "/opt/app/"},
        {"SCHEMA", "SCHEMA/"},
        {"D:\\app\\", "D:\\app\\"},  // a host's "\" counts as a separator
        {"/", "/"},
    };
    // Streaming the path after a failed expectation names the failing case.
    for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.path), c.expected) << c.path;
}

// The name is what follows the last separator of either kind: a trailing separator yields "", and
// in the mixed "/opt/app/SCHEMA/\\Delete.xsd" the backslash still counts, giving "Delete.xsd".
TEST(XmlBridgeTest, FileNameOfPath) {
    static const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/opt/app/SCHEMA/ReceiveBill.xsd", "ReceiveBill.xsd"},
        {"ReceiveBill.xsd", "ReceiveBill.xsd"},
        {"", ""},
        {"/opt/app/SCHEMA/", ""},
        {"D:\\app\\SCHEMA\\ReceiveBill.xsd", "ReceiveBill.xsd"},
        {"/opt/app/SCHEMA/\\Delete.xsd", "Delete.xsd"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.expected) << c.path;
}

// A configuration reader that answers one path and counts its reads.
class FakeRegistry : public RegistryReader {
public:
    // Every read answers with path_; an empty Variant makes GetRegValue return the caller's
    // default instead.
    explicit FakeRegistry(Variant path) : path_(std::move(path)) {}
    // A call counts as a read even when it throws, so a test can tell a retry from a cached
    // folder; the key and value name are recorded only when the read succeeds.
    Variant GetRegValue(const std::string& keyPath, const std::string& valueName, const Variant& defaultValue) override {
        ++reads;
        if (fail) throw Error(13, "FakeRegistry", "unreadable");
        lastKey = keyPath;
        lastValue = valueName;
        return path_.IsEmpty() ? defaultValue : path_;
    }
    // path_ and fail are public so a test can change the answer between reads.
    Variant path_;
    int reads = 0;
    bool fail = false;
    std::string lastKey;
    std::string lastValue;
};

// Runs body on a new thread, which starts with an empty SchemaFolder, with
// registry as the thread's configuration reader.
template <class Body>
void OnFreshThread(std::shared_ptr<FakeRegistry> registry, Body body) {
    // Capturing registry and body by reference holds up because join waits for the thread to
    // finish before OnFreshThread returns.
    std::thread([&] {
        // The reader is set on the new thread's own globals, which leaves the calling thread's
        // reader as it was.
        ObjectLibraryGlobals::ForThisThread().SetRegistry(registry);
        body();
    }).join();
}

// Each configured value becomes that folder plus "SCHEMA/", with exactly one separator between
// them; an unset or empty value yields the relative "SCHEMA/".
TEST(SchemaFolderTest, FollowsTheConfiguredInstallationFolder) {
    static const struct {
        Variant configured;
        const char* expected;
    } cases[] = {
        {Variant("/opt/app"), "/opt/app/SCHEMA/"},
        {Variant("/opt/app/"), "/opt/app/SCHEMA/"},
        {Variant(), "SCHEMA/"},  // nothing configured: relative folder
        {Variant(""), "SCHEMA/"},
    };
    for (const auto& c : cases) {
        auto registry = std::make_shared<FakeRegistry>(c.configured);
        OnFreshThread(registry, [&] {
            // Before EnsureSchemaFolder runs, the new thread's folder is "", so nothing carries
            // over from an earlier thread.
            EXPECT_EQ(SchemaFolder(), "");
            EnsureSchemaFolder();
            EXPECT_EQ(SchemaFolder(), c.expected) << Describe(c.configured);
        });
        // Checked after join: the fake kept the key and value name that the folder lookup asked
        // for.
        EXPECT_EQ(registry->lastKey, "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVANE\\OVWEBSERVICE");
        EXPECT_EQ(registry->lastValue, "path");
    }
}

TEST(SchemaFolderTest, IsReadOncePerThread) {
    auto registry = std::make_shared<FakeRegistry>(Variant("/opt/first"));
    OnFreshThread(registry, [&] {
        EnsureSchemaFolder();
        // Changing the answer between the two calls shows that the second EnsureSchemaFolder keeps
        // the folder it already has; the read count checked after join confirms it.
        registry->path_ = Variant("/opt/second");
        EnsureSchemaFolder();  // a second object on the same thread
        EXPECT_EQ(SchemaFolder(), "/opt/first/SCHEMA/");
    });
    EXPECT_EQ(registry->reads, 1);
    // Another thread reads the configuration for itself.
    OnFreshThread(registry, [&] {
        EnsureSchemaFolder();
        EXPECT_EQ(SchemaFolder(), "/opt/second/SCHEMA/");
    });
    // The second thread reads again, which raises the count to 2, and it sees the changed path.
    EXPECT_EQ(registry->reads, 2);
}

// A throwing read leaves the folder at "" instead of caching a default, so the next
// EnsureSchemaFolder on the same thread reads again and succeeds.
TEST(SchemaFolderTest, RegistryFailureFailsTheCreationAndIsRetried) {
    auto registry = std::make_shared<FakeRegistry>(Variant("/opt/app"));
    registry->fail = true;
    OnFreshThread(registry, [&] {
        EXPECT_THROW(EnsureSchemaFolder(), Error);
        EXPECT_EQ(SchemaFolder(), "");
        registry->fail = false;
        EnsureSchemaFolder();
        EXPECT_EQ(SchemaFolder(), "/opt/app/SCHEMA/");
    });
}

// Records what the bridge hands the component and answers as told.
struct ComponentCall {
    // The list as the component received it; the fakes store the pointer itself, so it refers to
    // whatever vector the bridge passed in.
    std::shared_ptr<ValueVector> list;
    std::string xml;
    std::string schemaPath;
    std::string rootName;
    std::string errorText;
};

class FakeWriter : public XmlWriter {
public:
    // The fake first records every argument as received and then overwrites the list, xml and
    // error outputs with its answer fields; schemaPath and rootName stay as given.
    void OutputXMLString(std::shared_ptr<ValueVector>& list, std::string& xml, std::string& schemaPath,
                         std::string& rootName, std::string& errorText) override {
        seen = {list, xml, schemaPath, rootName, errorText};
        list = answerList;
        xml = answerXml;
        errorText = answerError;
    }
    ComponentCall seen;
    // The default answers are an empty list, the document "<x/>" and no error text, which the
    // bridge reports as success.
    std::shared_ptr<ValueVector> answerList = NewList();
    std::string answerXml = "<x/>";
    std::string answerError;
};

class FakeReader : public XmlReader {
public:
    // The document is input only here, so this fake can answer with a list and an error text but
    // not with a document.
    void InputXMLString(std::shared_ptr<ValueVector>& list, const std::string& xml, std::string& schemaPath,
                        std::string& rootName, std::string& errorText) override {
        seen = {list, xml, schemaPath, rootName, errorText};
        list = answerList;
        errorText = answerError;
    }
    ComponentCall seen;
    std::shared_ptr<ValueVector> answerList = NewList();
    std::string answerError;
};

class XmlBridgeCallTest : public testing::Test {
protected:
    void SetUp() override {
        // Including the process id in the folder name keeps concurrent test processes from sharing
        // or removing each other's folder.
        schemaFolder_ = std::filesystem::temp_directory_path() / ("ovardx-xml-bridge-" + std::to_string(::getpid()));
        std::filesystem::create_directories(schemaFolder_ / "SCHEMA");
        // Only ArApPlan.xsd is copied, so every other schema name is missing from the folder and
        // exercises the fallback to LibraryFolder.
        std::filesystem::copy_file(SchemaPath("ArApPlan.xsd"), schemaFolder_ / "SCHEMA" / "ArApPlan.xsd",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override { std::filesystem::remove_all(schemaFolder_); }
    // The trailing "/" matches the form of the folder that SchemaFolder produces.
    std::string Folder() const { return (schemaFolder_ / "SCHEMA").string() + "/"; }

    // writer_ and reader_ are declared before the registrations that capture them, so they exist
    // when the factories are built; each factory returns these same objects, which lets a test
    // inspect seen after a call.
    std::shared_ptr<FakeWriter> writer_ = std::make_shared<FakeWriter>();
    std::shared_ptr<FakeReader> reader_ = std::make_shared<FakeReader>();
    ScopedComponent writerRegistration_{kXmlWriterProgId,
                                        std::function<std::shared_ptr<XmlWriter>()>([this] { return writer_; })};
    ScopedComponent readerRegistration_{kXmlReaderProgId,
                                        std::function<std::shared_ptr<XmlReader>()>([this] { return reader_; })};
    std::filesystem::path schemaFolder_;
};

// A file present in the configured folder is passed on unchanged; a missing or relative one is
// replaced by the library folder plus its file name. A "\" is read as a separator, so
// "SCHEMA/\\ArApPlan.xsd" is rebuilt as its folder, "/", and the file name, which leaves a doubled
// "/".
TEST_F(XmlBridgeCallTest, SchemaPathFallsBackToTheLibraryFolder) {
    const struct {
        std::string given;
        std::string expected;
    } cases[] = {
        {Folder() + "ArApPlan.xsd", Folder() + "ArApPlan.xsd"},
        {Folder() + "ReceiveBill.xsd", LibraryFolder() + "/ReceiveBill.xsd"},  // absent from the folder
        {"SCHEMA/ArApPlan.xsd", LibraryFolder() + "/ArApPlan.xsd"},            // unconfigured, relative
        {Folder() + "\\ArApPlan.xsd", Folder() + "/ArApPlan.xsd"},             // "\" read as a separator
        {"D:\\app\\SCHEMA\\Delete.xsd", LibraryFolder() + "/Delete.xsd"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<ValueVector> list = NewList();
        std::string xml;
        std::string error;
        // Both directions resolve the schema path the same way, so each case is checked through
        // WriteXml and then ReadXml.
        WriteXml(list, xml, c.given, "ArApPlan", error);
        EXPECT_EQ(writer_->seen.schemaPath, c.expected) << c.given;
        ReadXml(list, "<ArApPlan/>", c.given, "ArApPlan", error);
        EXPECT_EQ(reader_->seen.schemaPath, c.expected) << c.given;
    }
}

TEST_F(XmlBridgeCallTest, WriteXmlClearsItsOutputsAndTakesTheWritersAnswer) {
    std::shared_ptr<ValueVector> list = DeleteSample();
    // original keeps the caller's list so it can be compared with what the writer received.
    auto original = list;
    std::string xml = "old";
    std::string error = "old";
    // With the default answers (document "<x/>", no error) WriteXml returns true.
    EXPECT_TRUE(WriteXml(list, xml, Folder() + "ArApPlan.xsd", "ArApPlan", error));
    // A writer that may change what it is given gets a copy of the list.
    ASSERT_NE(writer_->seen.list, nullptr);
    // The comparison is by value, because the writer receives a copy and not the caller's object.
    EXPECT_EQ(*writer_->seen.list, *original);
    // The caller's "old" xml and error are cleared before the call, so the writer sees empty
    // strings.
    EXPECT_EQ(writer_->seen.xml, "");
    EXPECT_EQ(writer_->seen.errorText, "");
    EXPECT_EQ(writer_->seen.rootName, "ArApPlan");
    EXPECT_EQ(xml, "<x/>");
    // Compared by pointer: the caller's list now holds the exact object the writer answered with.
    EXPECT_EQ(list, writer_->answerList);  // the list object is written back

    // An empty document together with an error text makes WriteXml return false and pass the text
    // back.
    writer_->answerXml = "";
    writer_->answerError = "bad";
    EXPECT_FALSE(WriteXml(list, xml, Folder() + "ArApPlan.xsd", "ArApPlan", error));
    EXPECT_EQ(error, "bad");
}

// The copy a writer gets shares nothing with the caller's records, and
// keeps what they share among themselves: one customer stays one record.
TEST_F(XmlBridgeCallTest, AWritersCopyKeepsTheSharingOfItsRecords) {
    // One customer record is set on two rows, so both rows share it.
    auto customer = NewRecord();
    customer->SetValue("FName", Variant("Acme"));
    auto list = NewList();
    for (int row = 0; row < 2; ++row) {
        auto record = NewRecord();
        record->SetObject("FCustomer", customer);
        list->Add(record);
    }
    std::string xml, error;
    ASSERT_TRUE(WriteXml(list, xml, Folder() + "ArApPlan.xsd", "ArApPlan", error));
    const ValueVector& seen = *writer_->seen.list;
    const auto first = seen[0].AsRecord()->GetValue("FCustomer").AsRecord();
    // The copy's customer is a different object with equal contents, so the copy is deep.
    EXPECT_NE(first, customer);
    EXPECT_EQ(*first, *customer);
    // Both copied rows point at one copied customer, so the sharing between records survives
    // instead of being duplicated per reference.
    EXPECT_EQ(seen[1].AsRecord()->GetValue("FCustomer").AsRecord(), first);
}

TEST_F(XmlBridgeCallTest, ReadXmlClearsTheErrorAndTakesTheReadersList) {
    // The list starts null and has to be assigned from the reader's answer.
    std::shared_ptr<ValueVector> list;
    std::string error = "old";
    EXPECT_TRUE(ReadXml(list, "<ArApPlan/>", Folder() + "ArApPlan.xsd", "ArApPlan", error));
    EXPECT_EQ(reader_->seen.errorText, "");
    EXPECT_EQ(reader_->seen.xml, "<ArApPlan/>");
    EXPECT_EQ(list, reader_->answerList);

    // An error text from the reader makes ReadXml return false and pass the text through
    // unchanged.
    reader_->answerError = "refused";
    EXPECT_FALSE(ReadXml(list, "<ArApPlan/>", Folder() + "ArApPlan.xsd", "ArApPlan", error));
    EXPECT_EQ(error, "refused");
}

TEST_F(XmlBridgeCallTest, DocumentsAboveTheConfiguredSizeAreRefusedUnread) {
    std::thread([&] {
        LibrarySettings settings;
        // "<ArApPlan/>" is exactly 11 bytes and is accepted, while "<ArApPlan />" is 12 and is
        // refused, so a document may be as large as the limit.
        settings.maxDocumentBytes = 11;
        SetThreadSettings(settings);
        std::shared_ptr<ValueVector> list;
        std::string error;
        EXPECT_TRUE(ReadXml(list, "<ArApPlan/>", Folder() + "ArApPlan.xsd", "ArApPlan", error)) << error;
        // Clearing seen shows that the refused document never reaches the reader.
        reader_->seen = {};
        EXPECT_FALSE(ReadXml(list, "<ArApPlan />", Folder() + "ArApPlan.xsd", "ArApPlan", error));
        EXPECT_EQ(error, "The XML document is refused: it is larger than the 11 bytes the configuration allows "
                         "(MaxDocumentSize)");
        EXPECT_EQ(reader_->seen.xml, "");
        // After the refusal the list is present and empty, not left holding the earlier answer.
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Count(), 0);
        int items = 0;
        // ReadXmlItems applies the same limit and calls the handler for no item.
        EXPECT_FALSE(ReadXmlItems("<ArApPlan />", Folder() + "ArApPlan.xsd", "ArApPlan", error,
                                  [&](const Variant&, std::int32_t) { ++items; }));
        EXPECT_EQ(items, 0);
    }).join();
}

// A reader of the host's own that only knows whole lists still serves the
// imports, which read item by item.
TEST_F(XmlBridgeCallTest, ItemsComeFromTheWholeListOfAReaderWithoutItemReading) {
    // Each item is handed on together with the list's total count, so two records give "a/2" and
    // then "b/2".
    reader_->answerList = ListOf({Rec({{"UUID", "a"}}), Rec({{"UUID", "b"}})});
    std::vector<std::string> seen;
    std::string error;
    EXPECT_TRUE(ReadXmlItems("<Delete/>", Folder() + "Delete.xsd", "Delete", error, [&](const Variant& item, std::int32_t total) {
        seen.push_back(item.AsRecord()->GetValue("UUID").ToText() + "/" + std::to_string(total));
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a/2", "b/2"}));

    // When the whole list is refused, not a single item is handed on.
    reader_->answerError = "refused";
    seen.clear();
    EXPECT_FALSE(ReadXmlItems("<Delete/>", Folder() + "Delete.xsd", "Delete", error,
                              [&](const Variant&, std::int32_t) { seen.push_back("x"); }));
    EXPECT_EQ(error, "refused");
    EXPECT_TRUE(seen.empty());
}

TEST_F(XmlBridgeCallTest, ComponentsThatCannotBeCreatedRaise) {
    // Built with only a prog id and no factory, these registrations leave nothing to create under
    // either name.
    ScopedComponent noWriter(kXmlWriterProgId);
    ScopedComponent noReader(kXmlReaderProgId);
    std::shared_ptr<ValueVector> list = NewList();
    std::string xml;
    std::string error;
    try {
        WriteXml(list, xml, Folder() + "ArApPlan.xsd", "ArApPlan", error);
        FAIL() << "no error raised";
    } catch (const Error& e) {
        // A missing component is raised as an Error numbered kCannotCreateObject rather than
        // reported through the return value.
        EXPECT_EQ(e.record().Number, errnum::kCannotCreateObject);
    }
    EXPECT_THROW(ReadXml(list, "<ArApPlan/>", Folder() + "ArApPlan.xsd", "ArApPlan", error), Error);
}

// The real components behind the bridge, with the library's own schema
// files when the configured folder has none.
TEST(XmlBridgeEndToEndTest, WritesAndReadsWithTheLibrarysSchemaFiles) {
    // The library's real factories are registered here in place of the fakes.
    ScopedComponent writer(kXmlWriterProgId, std::function<std::shared_ptr<XmlWriter>()>(CreateXmlWriter));
    ScopedComponent reader(kXmlReaderProgId, std::function<std::shared_ptr<XmlReader>()>(CreateXmlReader));
    std::shared_ptr<ValueVector> list = ContractSample();
    std::string xml;
    std::string error;
    // The configured folder does not exist, so the schema comes from the library folder; the
    // written text must match the fixture byte for byte.
    ASSERT_TRUE(WriteXml(list, xml, "/nonexistent/SCHEMA/ArContract.xsd", "Contract", error)) << error;
    EXPECT_EQ(xml, ReadTextFile(FixturePath("ArContract.xml")));

    std::shared_ptr<ValueVector> read;
    // The "\" is read as a separator, so the file name still resolves to ArContract.xsd.
    ASSERT_TRUE(ReadXml(read, xml, "/nonexistent/SCHEMA/\\ArContract.xsd", "Contract", error)) << error;
    // The result is compared with AsReadBack of a fresh sample, not with the sample itself.
    EXPECT_TRUE(*read == *AsReadBack(*ContractSample()));

    // A Record with none of its required children fails validation; the message gives line and
    // record, and the list comes back empty.
    EXPECT_FALSE(ReadXml(read, "<Contract><Record/></Contract>", "/nonexistent/ArContract.xsd", "Contract", error));
    EXPECT_THAT(error, HasSubstr("line 1, record 1: Element 'Record': Missing child element(s)."));
    EXPECT_EQ(read->Count(), 0);
}

}  // namespace
}  // namespace ovardx::xmltest
