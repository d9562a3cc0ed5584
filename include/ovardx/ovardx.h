/*
 * ovardx.h: the C interface of OVArDataExchange.
 *
 * One function per public method of the four C++ classes (clsArapPlan,
 * clsReceiveBill, clsContract, clsDataKey), with the same arguments and
 * the same meaning; read the class headers for what each method does. The
 * functions are exported from libovardx.so beside the C++ classes. They keep
 * one ABI: opaque handles, fixed-width integers, text and function
 * pointers only; a function's signature never changes, a new one gets a new
 * name.
 *
 * Threads
 * - An object is used on the thread that created it: call its functions and
 *   release it there. A call from another thread is refused (0, and the
 *   reason in *error); objects of different threads work at the same time,
 *   also on one database file.
 * - Module state is per thread: the session parsed from the last property
 *   string, the configuration settings and the schema folder (read when the
 *   thread creates its first object or opens its first connection), the
 *   translation catalog in use, the message hook, the kind of the last
 *   failure and the cancellation token.
 * - Callbacks (Progress, the message hook) run synchronously on the calling
 *   thread, in the middle of the call. From there, functions on other
 *   objects work as usual; an export or import on the same object is
 *   refused and changes nothing. Never release an object from inside its
 *   own call.
 * - ovardx_register_erp_stand_ins, ovardx_free and the ovardx_cancellation_
 *   functions may be called on any thread.
 *
 * Text and results
 * - Text is UTF-8 and NUL-terminated; a NULL text argument is read as the
 *   empty text.
 * - Functions answer 1 (the C++ method answered true) or 0 (false). No
 *   function lets an exception or a signal of its own reach the caller.
 * - Every char** out argument the caller passes is written on every call:
 *   with a string the library allocated, which the caller frees with
 *   ovardx_free, or with NULL. error (everywhere) and max_time_stamp (in
 *   exports) are optional: pass NULL when not wanted, as the C++ overloads
 *   leave them out. A NULL xml or time_stamp_out fails the call.
 * - error: NULL on success; on failure the reason, as the C++ method puts
 *   it into strError (the gate's refusal, a reader's or writer's message,
 *   or the three-line error text "number / source / description"), or NULL
 *   only when even that text could not be allocated.
 *
 * Exports (plan entries, receive bills, contracts, deletion keys) take the
 * bound to continue from as time_stamp (NULL or "" from the beginning,
 * else "0x" and 1 to 16 hexadecimal digits, the number they denote; any
 * other text fails the call as error 5 naming it) and answer:
 *   on success: *xml the document, *time_stamp_out the bound after the page
 *     ("0x0000000000000000" when nothing changed after time_stamp: stop
 *     paging), *max_time_stamp the newest timestamp of the kind, *error NULL;
 *   on failure: *xml NULL, *time_stamp_out a copy of time_stamp (a failed
 *     call never moves the bound), *max_time_stamp the newest timestamp when
 *     the call got that far, else "", and *error the reason.
 */
#ifndef OVARDX_OVARDX_H
#define OVARDX_OVARDX_H

#include <stdint.h>

#include "ovardx/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; ovardx_libversion() tells the library's. */
#define OVARDX_VERSION "0.1.0"
/* major * 1000000 + minor * 1000 + patch */
#define OVARDX_VERSION_NUMBER 1000

/* The version of the loaded library: "major.minor.patch". Static text. */
OVARDX_EXPORT const char* ovardx_libversion(void);
OVARDX_EXPORT int ovardx_libversion_number(void);

/* Frees a string the library allocated; NULL is harmless. */
OVARDX_EXPORT void ovardx_free(void* text);

/*
 * Whether the access gate admits the user of props, and nothing else: the
 * check every call runs first (C++: CheckAccess in ovardx/AccessGate.h).
 * Answers 1 when admitted; else 0 with the gate's text in *error (the
 * refusal, or the error text), and ovardx_last_failure_kind() tells
 * ACCESS_REFUSED from a failure. error may be NULL.
 */
OVARDX_EXPORT int ovardx_check_access(const char* props, char** error);

/*
 * Registers the stand-ins of the ERP's business components for the
 * embedded SQLite database ("tessaCustomer.RPContractUpdate",
 * "tessaBill.NewBillUpdate"), as the ovardx tool does, replacing earlier
 * registrations. Imports save and delete through these components; a host
 * that works with the ERP's own components does not call this. Process-wide.
 */
OVARDX_EXPORT int ovardx_register_erp_stand_ins(char** error);

/*
 * The calling thread's message hook: the contract export and import call it
 * between two contracts (C++: SetMessageHook). A hook that answers non-zero
 * fails the running call ("User interrupt occurred", error 18). NULL removes
 * it. Answers 0 only when memory ran out.
 */
typedef int (*ovardx_message_hook)(void* user);
OVARDX_EXPORT int ovardx_set_message_hook(ovardx_message_hook hook, void* user);

/*
 * What the calling thread's last call failed with, as data beside its error
 * text, so that a caller can decide without reading the text (C++:
 * LastCallFailure in ovardx/CallControl.h). Every function of this header
 * but these two, ovardx_libversion*, ovardx_free and the _release functions
 * sets it: OVARDX_FAILURE_NONE when it answered 1, else the kind:
 *   INPUT           the caller's input is refused (a malformed bound,
 *                   property string, filter or document, a NULL argument,
 *                   an object of another thread): correct it, do not retry;
 *   NOT_FOUND       something the call names does not exist;
 *   ACCESS_REFUSED  the access gate refused the session's user;
 *   UNAVAILABLE     the database or the server cannot serve now
 *                   (unreachable, locked, read-only, disk full, a statement
 *                   over its time limit, the call cancelled): nothing was
 *                   changed, try again later;
 *   INTERNAL        anything else: a fault to report.
 * The numbers never change; a new kind gets a new number.
 */
enum ovardx_failure_kind {
    OVARDX_FAILURE_NONE = 0,
    OVARDX_FAILURE_INPUT = 1,
    OVARDX_FAILURE_NOT_FOUND = 2,
    OVARDX_FAILURE_ACCESS_REFUSED = 3,
    OVARDX_FAILURE_UNAVAILABLE = 4,
    OVARDX_FAILURE_INTERNAL = 5
};
OVARDX_EXPORT int ovardx_last_failure_kind(void);
/*
 * The same as static text: "none", "input", "not-found", "access-refused",
 * "unavailable" or "internal".
 */
OVARDX_EXPORT const char* ovardx_last_failure_kind_name(void);

/*
 * Stopping a running call from another thread (C++: CancellationToken in
 * ovardx/CallControl.h). ovardx_set_thread_cancellation gives a token to
 * the calling thread; its calls watch it until another token, or NULL, is
 * set. ovardx_cancellation_cancel, from any thread, stops the statement
 * such a call runs then, or its next one: the call answers 0, moves no
 * bound, and fails with error -2147217871, "The call was cancelled", kind
 * OVARDX_FAILURE_UNAVAILABLE. A cancelled token stays cancelled: the next
 * call wants a new one. Tokens are created, cancelled and released on any
 * thread; a thread keeps the token it was given, so releasing it there is
 * harmless. Every statement has a time limit as well (CommandTimeout).
 */
typedef struct ovardx_cancellation ovardx_cancellation;
/* *token: a new token, not cancelled; NULL and 0 when memory ran out. */
OVARDX_EXPORT int ovardx_cancellation_create(ovardx_cancellation** token);
/* NULL is harmless. */
OVARDX_EXPORT void ovardx_cancellation_release(ovardx_cancellation* token);
/* NULL is harmless. */
OVARDX_EXPORT void ovardx_cancellation_cancel(ovardx_cancellation* token);
/* The calling thread's token; NULL for none (the default). Answers 1. */
OVARDX_EXPORT int ovardx_set_thread_cancellation(ovardx_cancellation* token);

/*
 * The Progress event of clsContract: (user, lCur, lTotal). A callback that
 * answers non-zero fails the running call ("User interrupt occurred",
 * error 18).
 */
typedef int (*ovardx_progress_callback)(void* user, int32_t cur, int32_t total);

/* ---- clsArapPlan: receivable plan entries ---- */

typedef struct ovardx_arap_plan ovardx_arap_plan;

/*
 * *plan: the new object, or NULL on failure (the thread's configuration
 * could not be read: the reason in *error). The same for every _create.
 */
OVARDX_EXPORT int ovardx_arap_plan_create(ovardx_arap_plan** plan, char** error);
/* Releases the object; NULL is harmless. */
OVARDX_EXPORT void ovardx_arap_plan_release(ovardx_arap_plan* plan);
/* clsArapPlan::Export. */
OVARDX_EXPORT int ovardx_arap_plan_export(ovardx_arap_plan* plan, const char* props, char** xml,
                                          int32_t per_count, const char* time_stamp, char** time_stamp_out,
                                          char** max_time_stamp, char** error);
/* clsArapPlan::Filter: "key=value" criteria joined by "||". */
OVARDX_EXPORT int ovardx_arap_plan_filter(ovardx_arap_plan* plan, const char* text);

/* ---- clsReceiveBill: receive bills and advance receipts ---- */

typedef struct ovardx_receive_bill ovardx_receive_bill;

OVARDX_EXPORT int ovardx_receive_bill_create(ovardx_receive_bill** bill, char** error);
OVARDX_EXPORT void ovardx_receive_bill_release(ovardx_receive_bill* bill);
/* clsReceiveBill::Export; pre: 0 receive bills, 1 advance receipts. */
OVARDX_EXPORT int ovardx_receive_bill_export(ovardx_receive_bill* bill, const char* props, char** xml, int16_t pre,
                                             int32_t per_count, const char* time_stamp, char** time_stamp_out,
                                             char** max_time_stamp, char** error);
/* clsReceiveBill::Filter: an SQL condition over t_RP_NewReceiveBill. */
OVARDX_EXPORT int ovardx_receive_bill_filter(ovardx_receive_bill* bill, const char* text);

/* ---- clsContract: contracts, export and import ---- */

typedef struct ovardx_contract ovardx_contract;

OVARDX_EXPORT int ovardx_contract_create(ovardx_contract** contract, char** error);
OVARDX_EXPORT void ovardx_contract_release(ovardx_contract* contract);
/* clsContract::Export; rp: 1 receivable, 0 payable. */
OVARDX_EXPORT int ovardx_contract_export(ovardx_contract* contract, const char* props, char** xml, int16_t rp,
                                         int32_t per_count, const char* time_stamp, char** time_stamp_out,
                                         char** max_time_stamp, char** error);
/*
 * clsContract::Import; system_type becomes FSystemType of every contract
 * (the C++ default is 1). The document is copied once on its way in.
 */
OVARDX_EXPORT int ovardx_contract_import(ovardx_contract* contract, const char* props, const char* xml,
                                         char** error, int32_t system_type);
/*
 * clsContract::ValidateImport: the import run without saving anything.
 * On success *report is a JSON array, one object per contract of the
 * document: {"record": N, "rp": N, "contract_no": TEXT, "outcome": "new" |
 * "update" | "skip" | "refused", "contract_id": N (0 for none), "entries":
 * N, "schemes": N, "unresolved": [{"field", "number", "name", "uuid"}],
 * "error": TEXT (empty unless refused)}. On failure *report is NULL.
 */
OVARDX_EXPORT int ovardx_contract_validate_import(ovardx_contract* contract, const char* props, const char* xml,
                                                  char** report, char** error, int32_t system_type);
/* clsContract::Filter: an SQL condition over t_RPContract. */
OVARDX_EXPORT int ovardx_contract_filter(ovardx_contract* contract, const char* text);
/*
 * clsContract::CheckByUUID, AddNewOnly, bProgress; value: 0 or non-zero.
 * These, the filters and on_progress answer 0 only for a NULL object or
 * one of another thread.
 */
OVARDX_EXPORT int ovardx_contract_check_by_uuid(ovardx_contract* contract, int value);
OVARDX_EXPORT int ovardx_contract_add_new_only(ovardx_contract* contract, int value);
/* clsContract::RequireReferences; value: 0 or non-zero (as the three above). */
OVARDX_EXPORT int ovardx_contract_require_references(ovardx_contract* contract, int value);
OVARDX_EXPORT int ovardx_contract_b_progress(ovardx_contract* contract, int value);
/* clsContract::OnProgress; NULL removes the callback. */
OVARDX_EXPORT int ovardx_contract_on_progress(ovardx_contract* contract, ovardx_progress_callback callback,
                                              void* user);

/* ---- clsDataKey: deletion keys, export and import ---- */

typedef struct ovardx_data_key ovardx_data_key;

OVARDX_EXPORT int ovardx_data_key_create(ovardx_data_key** keys, char** error);
OVARDX_EXPORT void ovardx_data_key_release(ovardx_data_key* keys);
/* clsDataKey::ExportXMLDataKey; bill_type: 1 receive bills, 2 advance receipts, 3 contracts. */
OVARDX_EXPORT int ovardx_data_key_export_xml_data_key(ovardx_data_key* keys, const char* props, int16_t bill_type,
                                                      char** xml, int32_t per_count, const char* time_stamp,
                                                      char** time_stamp_out, char** max_time_stamp,
                                                      char** error);
/* clsDataKey::ImportXMLDataKey. */
OVARDX_EXPORT int ovardx_data_key_import_xml_data_key(ovardx_data_key* keys, const char* props, int16_t bill_type,
                                                      const char* xml, char** error);

#ifdef __cplusplus
}
#endif

#endif /* OVARDX_OVARDX_H */
