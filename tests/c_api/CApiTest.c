/* The C interface as a C host calls it, against libovardx.so and a fresh
 * demo database (its path is the first argument). */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ovardx/ovardx.h>

/* Counts failed CHECKs; main turns a nonzero count into exit status 1. */
static int failures = 0;

/* Unlike assert, a failed check prints the condition and lets the run go on, so one run reports
   every failure. The do/while(0) lets the macro stand as one statement. */
#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

static const char* const kZero = "0x0000000000000000";
/* Far more pages than any demo export has: a bound that stops moving fails
 * the paging here instead of hanging the test. */
static const int kPageCap = 10000;
/* main fills these with snprintf. The only difference between them is the UserID: 16 is accepted
   by the gate, 19 is refused. */
static char admin[1024], guest[1024];

/* A NULL text counts as not containing the part. */
static int Contains(const char* text, const char* part) { return text != NULL && strstr(text, part) != NULL; }

/* Each match advances the search by one character, so "<Record>" occurrences are counted without
   skipping any. A NULL xml counts 0. */
static long CountRecords(const char* xml) {
    long count = 0;
    for (const char* at = xml; at != NULL && (at = strstr(at, "<Record>")) != NULL; ++at) ++count;
    return count;
}

/* ---- The four exports behind one signature, so that paging is one table ---- */

typedef struct {
    const char* name;
    void* object;
    /* Each export's call reordered into one shape: object, properties, page size, bound in, then
       the four out strings. */
    int (*page)(void* object, const char* props, int32_t per_count, const char* time_stamp, char** xml,
                char** time_stamp_out, char** max_time_stamp, char** error);
} Export;

/* The adapters only reorder arguments and pass the fixed extra argument each export takes. */
static int PlanPage(void* o, const char* p, int32_t n, const char* ts, char** x, char** t, char** m, char** e) {
    return ovardx_arap_plan_export(o, p, x, n, ts, t, m, e);
}
static int BillPage(void* o, const char* p, int32_t n, const char* ts, char** x, char** t, char** m, char** e) {
    return ovardx_receive_bill_export(o, p, x, 0, n, ts, t, m, e);
}
static int ContractPage(void* o, const char* p, int32_t n, const char* ts, char** x, char** t, char** m,
                        char** e) {
    return ovardx_contract_export(o, p, x, 1, n, ts, t, m, e);
}
static int DeletionPage(void* o, const char* p, int32_t n, const char* ts, char** x, char** t, char** m,
                        char** e) {
    return ovardx_data_key_export_xml_data_key(o, p, 1, x, n, ts, t, m, e);
}

/* Pages from the beginning until the zero bound; answers the records seen,
 * or -1 when a page failed or the zero bound did not come within the cap. */
static long PageThrough(const Export* export, int32_t per_count, int* pages) {
    /* NULL starts paging from the beginning; afterwards it holds the last next bound, which the
       library allocated. */
    char* bound = NULL;
    long records = 0;
    *pages = 0;
    for (int calls = 0;; ++calls) {
        if (calls == kPageCap) {
            fprintf(stderr, "%s: paging did not end within %d pages\n", export->name, kPageCap);
            ++failures;
            records = -1;
            break;
        }
        char *xml = NULL, *next = NULL, *newest = NULL, *error = NULL;
        const int ok = export->page(export->object, admin, per_count, bound, &xml, &next, &newest, &error);
        if (!ok) fprintf(stderr, "%s: %s\n", export->name, error ? error : "(no text)");
        /* A success must give xml and newest and no error, and a failure must give no xml. */
        CHECK(ok ? error == NULL && xml != NULL && newest != NULL : xml == NULL);
        /* strcmp reads next only when the call succeeded, through short-circuiting. */
        const int done = !ok || strcmp(next, kZero) == 0;
        /* The end page, the one that answers the zero bound, is not counted. With per_count 0 the
           first call returns everything and a second call returns the zero bound, so pages ends at
           1. */
        if (ok && !done) {
            records += CountRecords(xml);
            ++*pages;
        }
        /* The old bound is freed only after the call that used it; next becomes the bound for the
           following call. */
        ovardx_free(bound);
        bound = next;
        ovardx_free(xml);
        ovardx_free(newest);
        ovardx_free(error);
        if (!ok) records = -1;
        if (done) break;
    }
    /* Frees the last bound, which is the zero bound on success. */
    ovardx_free(bound);
    return records;
}

static void TestVersion(void) {
    /* The header's version must match the version the linked library reports. */
    CHECK(strcmp(ovardx_libversion(), OVARDX_VERSION) == 0);
    CHECK(ovardx_libversion_number() == OVARDX_VERSION_NUMBER);
}

static void TestPagingMatchesOnePage(const Export* exports, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int pages = 0, unlimitedPages = 0;
        const long paged = PageThrough(&exports[i], 2, &pages);
        const long whole = PageThrough(&exports[i], 0, &unlimitedPages);
        fprintf(stderr, "  %s: %ld records in %d pages of 2, %ld in one page\n", exports[i].name, paged, pages, whole);
        /* More than 2 records means pages of 2 must split the export, which the pages > 1 check
           needs. */
        CHECK(whole > 2);
        CHECK(paged == whole);
        CHECK(pages > 1);
        CHECK(unlimitedPages == 1);
    }
}

static void TestFailureOutArguments(ovardx_arap_plan* plan) {
    static const struct {
        const char* props;
        const char* time_stamp;
        const char* error_part;
    } cases[] = {
        {"", "0x00000000000000FF", "Setuptype"},      /* no property string at all */
        {admin, "1 or 1=1", "Invalid timestamp '1 or 1=1'"},                   /* a bound that is no bound */
        {admin, "0x", "Invalid timestamp '0x'"},                               /* no digits */
        {admin, "0x00000000000000000", "Invalid timestamp '0x00000000000000000'"}, /* wider than a row version */
        {guest, "0x00000000000000FF", "WebServices"}, /* user 19 has no right */
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* xml starts as a literal it never frees; each failing call must replace it with NULL. */
        char *xml = (char*)"stale", *next = NULL, *newest = NULL, *error = NULL;
        CHECK(ovardx_arap_plan_export(plan, cases[i].props, &xml, 10, cases[i].time_stamp, &next, &newest, &error) ==
              0);
        CHECK(xml == NULL);
        /* On failure next holds a copy of the bound that was passed, which the caller must free. */
        CHECK(next != NULL && strcmp(next, cases[i].time_stamp) == 0);
        CHECK(newest != NULL);
        CHECK(error != NULL && Contains(error, cases[i].error_part));
        ovardx_free(next);
        ovardx_free(newest);
        ovardx_free(error);
    }
}

/* The kind of the last failure follows every call: the caller's input, the
 * gate's refusal, and none once a call succeeds. */
static void TestLastFailureKind(ovardx_arap_plan* plan) {
    static const struct {
        const char* props;
        const char* time_stamp;
        int kind;
        const char* name;
    } cases[] = {
        {"", "", OVARDX_FAILURE_INPUT, "input"},                   /* no Setuptype */
        {admin, "1 or 1=1", OVARDX_FAILURE_INPUT, "input"},        /* no bound */
        {guest, "", OVARDX_FAILURE_ACCESS_REFUSED, "access-refused"},
        {admin, "", OVARDX_FAILURE_NONE, "none"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char *xml = NULL, *next = NULL;
        /* NULL max_time_stamp and error are accepted; the kind is read back after each call. */
        const int ok = ovardx_arap_plan_export(plan, cases[i].props, &xml, 1, cases[i].time_stamp, &next, NULL, NULL);
        CHECK(ok == (cases[i].kind == OVARDX_FAILURE_NONE));
        CHECK(ovardx_last_failure_kind() == cases[i].kind);
        CHECK(strcmp(ovardx_last_failure_kind_name(), cases[i].name) == 0);
        ovardx_free(xml);
        ovardx_free(next);
    }
    /* The gate alone answers the same kinds. */
    char* refusal = NULL;
    /* ovardx_check_access sets the same failure kinds as an export call; its refusal text is
       optional, as the NULL at 625 shows. */
    CHECK(ovardx_check_access(guest, &refusal) == 0);
    CHECK(ovardx_last_failure_kind() == OVARDX_FAILURE_ACCESS_REFUSED && refusal != NULL);
    ovardx_free(refusal);
    CHECK(ovardx_check_access(admin, NULL) == 1);
    CHECK(ovardx_last_failure_kind() == OVARDX_FAILURE_NONE);
    /* A NULL argument is the caller's too. */
    char* next = NULL;
    /* Passing NULL for xml is counted as an input failure. */
    CHECK(ovardx_arap_plan_export(plan, admin, NULL, 1, NULL, &next, NULL, NULL) == 0);
    CHECK(ovardx_last_failure_kind() == OVARDX_FAILURE_INPUT);
    ovardx_free(next);
}

/* A cancelled token stops the thread's calls until another is set. */
static void TestCancellation(ovardx_arap_plan* plan) {
    /* The token is cancelled before it is set, so the very next call on this thread fails. */
    ovardx_cancellation* token = NULL;
    CHECK(ovardx_cancellation_create(&token) == 1 && token != NULL);
    ovardx_cancellation_cancel(token);
    CHECK(ovardx_set_thread_cancellation(token) == 1);
    /* Releasing the token here leaves it in force, because the thread keeps its own hold on it. */
    ovardx_cancellation_release(token); /* the thread keeps it */
    char *xml = NULL, *next = NULL, *error = NULL;
    CHECK(ovardx_arap_plan_export(plan, admin, &xml, 1, NULL, &next, NULL, &error) == 0);
    CHECK(ovardx_last_failure_kind() == OVARDX_FAILURE_UNAVAILABLE);
    CHECK(Contains(error, "The call was cancelled"));
    ovardx_free(next);
    ovardx_free(error);
    /* Setting NULL clears the token, and the same call then succeeds. */
    CHECK(ovardx_set_thread_cancellation(NULL) == 1);
    CHECK(ovardx_arap_plan_export(plan, admin, &xml, 1, NULL, &next, NULL, NULL) == 1);
    ovardx_free(xml);
    ovardx_free(next);
    /* NULL tokens are accepted by both cancel and release. */
    ovardx_cancellation_cancel(NULL);
    ovardx_cancellation_release(NULL);
}

static void TestOptionalAndRequiredOutArguments(ovardx_arap_plan* plan) {
    char *xml = NULL, *next = NULL, *error = NULL;
    /* max_time_stamp and error may be left out, as the C++ overloads do. */
    CHECK(ovardx_arap_plan_export(plan, admin, &xml, 5, NULL, &next, NULL, NULL) == 1);
    /* At least 5, because a page can run past per_count to finish a group of rows that share one
       time stamp. */
    CHECK(CountRecords(xml) >= 5);
    ovardx_free(xml);
    ovardx_free(next);
    /* xml and time_stamp_out may not. */
    CHECK(ovardx_arap_plan_export(plan, admin, NULL, 5, NULL, &next, NULL, &error) == 0);
    CHECK(Contains(error, "xml is NULL"));
    /* With no bound passed, next comes back as an empty string rather than NULL. */
    CHECK(next != NULL && strcmp(next, "") == 0);
    ovardx_free(next);
    ovardx_free(error);
    /* And a NULL object is refused, not dereferenced. */
    CHECK(ovardx_arap_plan_export(NULL, admin, &xml, 5, NULL, &next, NULL, &error) == 0);
    CHECK(Contains(error, "Object required"));
    ovardx_free(next);
    ovardx_free(error);
    /* Filter, release and free all accept NULL. */
    CHECK(ovardx_arap_plan_filter(NULL, "Number=C001") == 0);
    ovardx_arap_plan_release(NULL);
    ovardx_free(NULL);
}

static void TestFilter(ovardx_arap_plan* plan) {
    char *xml = NULL, *next = NULL;
    /* No customer matches, so one unlimited call gives no records and the zero bound. */
    CHECK(ovardx_arap_plan_filter(plan, "Number=NO-SUCH-CUSTOMER") == 1);
    CHECK(ovardx_arap_plan_export(plan, admin, &xml, 0, NULL, &next, NULL, NULL) == 1);
    CHECK(CountRecords(xml) == 0 && strcmp(next, kZero) == 0);
    ovardx_free(xml);
    ovardx_free(next);
    /* Clearing the filter leaves later tests exporting every record. */
    CHECK(ovardx_arap_plan_filter(plan, NULL) == 1); /* NULL is the empty text: no filter */
}

/* answer starts at -1 so that a thread which never wrote it is caught. */
typedef struct {
    ovardx_arap_plan* plan;
    int answer;
    char* error;
} ThreadCall;

static void* ExportFromAnotherThread(void* argument) {
    ThreadCall* call = argument;
    char *xml = NULL, *next = NULL;
    /* Calls the object from a thread that did not create it. */
    call->answer = ovardx_arap_plan_export(call->plan, admin, &xml, 5, NULL, &next, NULL, &call->error);
    ovardx_free(xml);
    ovardx_free(next);
    return NULL;
}

static void TestObjectBelongsToItsThread(ovardx_arap_plan* plan) {
    ThreadCall call = {plan, -1, NULL};
    pthread_t thread;
    CHECK(pthread_create(&thread, NULL, ExportFromAnotherThread, &call) == 0);
    /* The thread is joined before call is read, so its writes are visible. */
    pthread_join(thread, NULL);
    CHECK(call.answer == 0);
    CHECK(Contains(call.error, "another thread"));
    ovardx_free(call.error);
}

/* Serves both the progress and the message callbacks, counting calls and answering with the value
   in answer. */
typedef struct {
    int calls;
    int32_t last_cur, last_total;
    int answer; /* what the callback answers: non-zero stops the call */
} Progress;

static int OnProgress(void* user, int32_t cur, int32_t total) {
    Progress* progress = user;
    ++progress->calls;
    progress->last_cur = cur;
    progress->last_total = total;
    return progress->answer;
}

static int OnMessage(void* user) {
    Progress* hook = user;
    ++hook->calls;
    return hook->answer;
}

/* A per_count of 0 fetches every contract in one page, and the next bound goes out through bound. */
static char* AllContracts(ovardx_contract* contracts, const char* time_stamp, char** bound) {
    char* xml = NULL;
    CHECK(ovardx_contract_export(contracts, admin, &xml, 1, 0, time_stamp, bound, NULL, NULL) == 1);
    return xml;
}

static void TestContractImport(ovardx_contract* contracts) {
    char *bound = NULL, *error = NULL, *later = NULL, *laterBound = NULL;
    char* document = AllContracts(contracts, NULL, &bound);
    const long records = CountRecords(document);
    CHECK(records > 1);

    /* Saving goes through the ERP's contract component: none is registered yet. */
    CHECK(ovardx_contract_import(contracts, admin, document, &error, 1) == 0);
    /* Before registration the import fails, and the test expects its error text to contain 429. */
    CHECK(Contains(error, "429"));
    ovardx_free(error);
    /* Registers the components the following imports use. */
    CHECK(ovardx_register_erp_stand_ins(NULL) == 1);

    /* Every record is found and skipped; Progress runs once per record. */
    Progress progress = {0, 0, 0, 0};
    CHECK(ovardx_contract_on_progress(contracts, OnProgress, &progress) == 1);
    /* With add-new-only and check-by-UUID on, the export's own records are all found and skipped.
       Progress still runs once per record and ends with cur and total equal to the record count. */
    CHECK(ovardx_contract_add_new_only(contracts, 1) == 1);
    CHECK(ovardx_contract_check_by_uuid(contracts, 1) == 1);
    CHECK(ovardx_contract_import(contracts, admin, document, &error, 1) == 1);
    CHECK(error == NULL);
    CHECK(progress.calls == records && progress.last_cur == records && progress.last_total == records);

    /* A callback that answers non-zero stops the import after the first record. */
    progress = (Progress){0, 0, 0, 1};
    CHECK(ovardx_contract_import(contracts, admin, document, &error, 1) == 0);
    CHECK(progress.calls == 1);
    CHECK(Contains(error, "18") && Contains(error, "User interrupt occurred"));
    ovardx_free(error);

    /* Saved over themselves, the contracts change, so they come after the old bound. */
    CHECK(ovardx_contract_on_progress(contracts, NULL, NULL) == 1);
    CHECK(ovardx_contract_add_new_only(contracts, 0) == 1);
    CHECK(ovardx_contract_import(contracts, admin, document, &error, 1) == 1);
    later = AllContracts(contracts, bound, &laterBound);
    /* Every saved contract comes again when exporting from the bound taken before the save. */
    CHECK(CountRecords(later) == records);

    /* The refused user saves nothing. */
    CHECK(ovardx_contract_import(contracts, guest, document, &error, 1) == 0);
    CHECK(Contains(error, "WebServices"));
    ovardx_free(error);

    ovardx_free(document);
    ovardx_free(bound);
    ovardx_free(later);
    ovardx_free(laterBound);
}

static void TestMessageHookAndExportProgress(ovardx_contract* contracts) {
    Progress hook = {0, 0, 0, 0}, progress = {0, 0, 0, 0};
    char *xml = NULL, *next = NULL, *error = NULL;
    CHECK(ovardx_set_message_hook(OnMessage, &hook) == 1);
    /* b_progress turns on progress during export, so an export of 4 contracts makes 4 progress
       calls with a total of 4. */
    CHECK(ovardx_contract_b_progress(contracts, 1) == 1);
    CHECK(ovardx_contract_on_progress(contracts, OnProgress, &progress) == 1);
    CHECK(ovardx_contract_export(contracts, admin, &xml, 1, 4, NULL, &next, NULL, &error) == 1);
    CHECK(hook.calls >= 1);
    CHECK(progress.calls == 4 && progress.last_total == 4);
    ovardx_free(xml);
    ovardx_free(next);

    /* A nonzero answer from the message hook interrupts the export; it fails with no document. */
    hook.answer = 1;
    CHECK(ovardx_contract_export(contracts, admin, &xml, 1, 4, NULL, &next, NULL, &error) == 0);
    CHECK(xml == NULL && Contains(error, "User interrupt occurred"));
    ovardx_free(next);
    ovardx_free(error);

    /* Both hooks are removed and progress turned off, so TestContractImport starts with neither. */
    CHECK(ovardx_set_message_hook(NULL, NULL) == 1);
    CHECK(ovardx_contract_on_progress(contracts, NULL, NULL) == 1);
    CHECK(ovardx_contract_b_progress(contracts, 0) == 1);
}

static void TestDeletionImport(ovardx_data_key* keys) {
    static const char* const kUnknown = "<Delete><Record><UUID>{NO-SUCH-CONTRACT}</UUID></Record></Delete>";
    char* error = NULL;
    /* Importing an unknown UUID succeeds under kind 3 and fails under kind 9. A truncated document
       fails with some error text. */
    CHECK(ovardx_data_key_import_xml_data_key(keys, admin, 3, kUnknown, &error) == 1);
    CHECK(error == NULL);
    CHECK(ovardx_data_key_import_xml_data_key(keys, admin, 9, kUnknown, &error) == 0);
    CHECK(Contains(error, "-2147221304"));
    ovardx_free(error);
    CHECK(ovardx_data_key_import_xml_data_key(keys, admin, 3, "<Delete><Record>", &error) == 0);
    CHECK(error != NULL);
    ovardx_free(error);
}

int main(int argc, char** argv) {
    /* A wrong argument count gives exit status 2, which is different from the status 1 of failed
       checks. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s DEMO-DATABASE\n", argv[0]);
        return 2;
    }
    snprintf(admin, sizeof admin,
             "ConnectString={Provider=SQLite;Data Source=%s};UserID=16;Setuptype=standard;Language=eng", argv[1]);
    snprintf(guest, sizeof guest,
             "ConnectString={Provider=SQLite;Data Source=%s};UserID=19;Setuptype=standard;Language=eng", argv[1]);

    ovardx_arap_plan* plan = NULL;
    ovardx_receive_bill* bill = NULL;
    ovardx_contract* contracts = NULL;
    ovardx_data_key* keys = NULL;
    char* error = NULL;
    CHECK(ovardx_arap_plan_create(&plan, &error) == 1 && plan != NULL && error == NULL);
    CHECK(ovardx_receive_bill_create(&bill, NULL) == 1);
    CHECK(ovardx_contract_create(&contracts, NULL) == 1);
    CHECK(ovardx_data_key_create(&keys, NULL) == 1);
    /* A NULL out pointer fails creation with an error that names NULL. */
    CHECK(ovardx_arap_plan_create(NULL, &error) == 0 && Contains(error, "NULL"));
    ovardx_free(error);
    /* The tests after this point need all four objects, so a failed creation ends the run early. */
    if (failures > 0) return 1;

    const Export exports[] = {
        {"plan entries", plan, PlanPage},
        {"receive bills", bill, BillPage},
        {"contracts", contracts, ContractPage},
        {"receive bill deletions", keys, DeletionPage},
    };
    /* Order matters here. TestFilter clears its filter for the thread test, and TestContractImport
       expects that no components were registered before it runs. */
    TestVersion();
    TestPagingMatchesOnePage(exports, sizeof exports / sizeof exports[0]);
    TestFailureOutArguments(plan);
    TestLastFailureKind(plan);
    TestCancellation(plan);
    TestOptionalAndRequiredOutArguments(plan);
    TestFilter(plan);
    TestObjectBelongsToItsThread(plan);
    TestMessageHookAndExportProgress(contracts);
    TestContractImport(contracts);
    TestDeletionImport(keys);

    /* Each object is released on the thread that created it. */
    ovardx_arap_plan_release(plan);
    ovardx_receive_bill_release(bill);
    ovardx_contract_release(contracts);
    ovardx_data_key_release(keys);
    if (failures > 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures > 0 ? 1 : 0;
}
