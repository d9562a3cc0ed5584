"""The Python module over the C interface, on a demo database of its own.

The database comes from the command in OVARDX_MAKE_DEMO_DB (given a path),
else from "ovardx demo-db PATH"; the library from OVARDX_LIBRARY (see the
module's documentation).
"""

import itertools
import os
import shlex
import subprocess
import tempfile
import threading
import unittest

import ovardx

NEW_CONTRACT = """<?xml version="1.0" encoding="UTF-8"?>
<Contract>
  <Record>
    <FRP>1</FRP>
    <ContractNo>PY-0001</ContractNo>
    <ContractName>Filters from Python</ContractName>
    <Date>2025-06-30</Date>
    <Customer><Number>C005</Number><Name>上海金达化工有限公司</Name></Customer>
    <Currency><Number>RMB</Number><Name>人民币</Name></Currency>
    <ExchangeRate>1</ExchangeRate>
    <Body>
      <Entry>
        <Item><Number>P0012</Number><Name>滤芯 XT-533</Name></Item>
        <MeasureUnit><Number>M</Number><Name>米</Name></MeasureUnit>
        <Quantity>2</Quantity>
        <TaxPriceFor>113</TaxPriceFor>
        <TaxRate>1300</TaxRate>
      </Entry>
    </Body>
  </Record>
</Contract>
"""


def props(database, user=16, language="eng"):
    return ("ConnectString={Provider=SQLite;Data Source=%s};UserID=%d;Setuptype=standard;Language=%s"
            % (database, user, language))


def records(xml):
    return xml.count("<Record>")


# Far more pages than any demo export has at a page size of one.
PAGE_CAP = 10000


def all_pages(pages, cap=PAGE_CAP):
    """Every page a paging generator gives; a bound that stops moving fails
    the test at the cap instead of hanging it."""
    taken = list(itertools.islice(pages, cap + 1))
    if len(taken) > cap:
        raise AssertionError("paging did not end within %d pages" % cap)
    return taken


class Stop(Exception):
    pass


class DemoDatabaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.database = os.path.join(cls.folder.name, "demo.db")
        command = shlex.split(os.environ.get("OVARDX_MAKE_DEMO_DB", "ovardx demo-db"))
        subprocess.run(command + [cls.database], check=True, stdout=subprocess.DEVNULL)
        cls.admin = props(cls.database)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()


class PagingTest(DemoDatabaseTest):
    def test_pages_hold_what_one_unlimited_page_holds(self):
        kinds = [
            ("plan entries", ovardx.clsArapPlan, ()),
            ("receive bills", ovardx.clsReceiveBill, (0,)),
            ("advance receipts", ovardx.clsReceiveBill, (1,)),
            ("contracts", ovardx.clsContract, (1,)),
            ("receive bill deletions", ovardx.clsDataKey, (1,)),
        ]
        for name, cls, options in kinds:
            with self.subTest(name), cls() as exporter:
                pages = all_pages(exporter.pages(self.admin, *options, per_count=2))
                whole = exporter.pages(self.admin, *options, per_count=0)
                (only,) = all_pages(whole)
                self.assertGreater(len(pages), 1)
                self.assertEqual(sum(records(page.xml) for page in pages), records(only.xml))
                bounds = [page.time_stamp for page in pages]
                self.assertEqual(bounds, sorted(bounds))
                self.assertEqual(len(set(bounds)), len(bounds))

    def test_paging_resumes_from_a_stored_bound(self):
        with ovardx.clsArapPlan() as plan:
            plan.Filter("DateFrom=2025-1-1")
            first, second = itertools.islice(plan.pages(self.admin, per_count=20), 2)
            resumed = next(plan.pages(self.admin, per_count=20, time_stamp=first.time_stamp))
            self.assertEqual(resumed, second)

    def test_a_failed_export_raises_with_the_library_error_text(self):
        for bound in ("1 or 1=1", "0x", "0x" + "0" * 17, "7d0"):
            with self.subTest(bound), ovardx.clsArapPlan() as plan:
                with self.assertRaises(ovardx.Error) as raised:
                    plan.Export(self.admin, time_stamp=bound)
                self.assertEqual(raised.exception.number, 5)
                self.assertEqual(raised.exception.description,
                                 "Invalid timestamp '%s': a timestamp is empty or 0x followed by 1 to 16 hexadecimal "
                                 "digits" % bound)
                self.assertTrue(raised.exception.source.endswith("clsArapPlan.Export"))

    def test_a_short_bound_is_the_number_it_denotes(self):
        with ovardx.clsArapPlan() as plan:
            first = plan.Export(self.admin, per_count=1)
            short = "0x%x" % int(first.time_stamp, 16)  # what hex() gives
            self.assertLess(len(short), len(first.time_stamp))
            self.assertEqual(plan.Export(self.admin, time_stamp=short), plan.Export(self.admin, time_stamp=first.time_stamp))


class FailureKindTest(DemoDatabaseTest):
    def test_an_error_carries_the_kind_of_its_failure(self):
        cases = [(props(self.database, user=19), "", "access-refused"),
                 (self.admin, "1 or 1=1", "input"),
                 (props("/nonexistent/erp.db"), "", "unavailable")]
        with ovardx.clsArapPlan() as plan:
            for properties, bound, kind in cases:
                with self.subTest(kind):
                    with self.assertRaises(ovardx.Error) as raised:
                        plan.Export(properties, time_stamp=bound)
                    self.assertEqual(raised.exception.kind, kind)
                    self.assertEqual(ovardx.last_failure_kind(), kind)
            plan.Export(self.admin, per_count=1)
            self.assertEqual(ovardx.last_failure_kind(), "none")

    def test_check_access_answers_the_gate_alone(self):
        self.assertTrue(ovardx.check_access(self.admin))
        self.assertFalse(ovardx.check_access(props(self.database, user=19)))
        self.assertEqual(ovardx.last_failure_kind(), "access-refused")
        with self.assertRaises(ovardx.Error) as raised:
            ovardx.check_access(props("/nonexistent/erp.db"))
        self.assertEqual(raised.exception.kind, "unavailable")


# A bill filter that counts without end and never holds.
ENDLESS = ("FBillID IN (SELECT n FROM (WITH r(n) AS (SELECT 1 UNION ALL SELECT CAST(n AS INT) + 1 FROM r) "
           "SELECT n FROM r WHERE n < 0) AS x)")


class StatementLimitTest(DemoDatabaseTest):
    def endless_export(self, properties):
        with ovardx.clsReceiveBill() as bills:
            bills.Filter(ENDLESS)
            bills.Export(properties, time_stamp="0x0000000000000001")

    def test_an_endless_statement_stops_at_its_time_limit(self):
        with self.assertRaises(ovardx.Error) as raised:
            self.endless_export(self.admin + ";CommandTimeout=1")
        self.assertEqual(raised.exception.kind, "unavailable")
        self.assertEqual(raised.exception.number, -2147217871)
        self.assertEqual(raised.exception.description, "The statement exceeded its time limit of 1 s (CommandTimeout)")

    def test_a_token_cancelled_from_another_thread_stops_the_call(self):
        token = ovardx.CancellationToken()
        started = threading.Event()
        raised = []

        def call():
            ovardx.set_thread_cancellation(token)
            started.set()
            try:
                self.endless_export(self.admin + ";CommandTimeout=0")
            except ovardx.Error as error:
                raised.append(error)

        worker = threading.Thread(target=call, daemon=True)
        worker.start()
        started.wait(30)
        threading.Event().wait(0.3)
        token.cancel()
        worker.join(30)
        self.assertFalse(worker.is_alive(), "the call did not stop")
        self.assertEqual(len(raised), 1)
        self.assertEqual(raised[0].kind, "unavailable")
        self.assertEqual(raised[0].description, "The call was cancelled")


class RefusalTest(DemoDatabaseTest):
    def test_user_19_is_refused_in_his_language(self):
        cases = [("eng", "The current user is not authorized to process data through WebServices!"),
                 ("chs", "当前连接用户没有授权通过 WebServices 进行数据处理!")]
        for language, text in cases:
            guest = props(self.database, user=19, language=language)
            with self.subTest(language), ovardx.clsArapPlan() as plan, ovardx.clsContract() as contracts:
                for call in (lambda: plan.Export(guest), lambda: contracts.Import(guest, NEW_CONTRACT)):
                    with self.assertRaises(ovardx.Error) as raised:
                        call()
                    self.assertEqual(raised.exception.text, text)
                    self.assertIsNone(raised.exception.number)


class ContractImportTest(DemoDatabaseTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        ovardx.register_erp_stand_ins()

    def test_an_imported_contract_comes_out_of_the_next_export(self):
        with ovardx.clsContract() as contracts:
            bound = contracts.Export(self.admin, per_count=0).time_stamp
            progress = []
            contracts.OnProgress(lambda cur, total: progress.append((cur, total)))
            contracts.Import(self.admin, NEW_CONTRACT)
            self.assertEqual(progress, [(1, 1)])
            (page,) = all_pages(contracts.pages(self.admin, time_stamp=bound))
            self.assertEqual(records(page.xml), 1)
            self.assertIn("<ContractNo>PY-0001</ContractNo>", page.xml)
            self.assertIn("<TaxPriceFor>113</TaxPriceFor>", page.xml)

    def test_a_validated_document_reports_its_contracts_and_saves_nothing(self):
        unknown = NEW_CONTRACT.replace("PY-0001", "PY-CHECK").replace("<Number>M</Number>", "<Number>NO\"UNIT</Number>")
        with ovardx.clsContract() as contracts:
            bound = contracts.Export(self.admin, per_count=0).max_time_stamp
            (check,) = contracts.ValidateImport(self.admin, unknown)
            self.assertEqual((check["record"], check["contract_no"], check["outcome"]), (1, "PY-CHECK", "new"))
            self.assertEqual(check["unresolved"],
                             [{"field": "Body[1].MeasureUnit", "number": 'NO"UNIT', "name": "米", "uuid": ""}])
            contracts.RequireReferences(True)
            (check,) = contracts.ValidateImport(self.admin, unknown)
            self.assertEqual(check["outcome"], "refused")
            self.assertIn("Body[1].MeasureUnit", check["error"])
            with self.assertRaises(ovardx.Error):
                contracts.Import(self.admin, unknown)
            self.assertEqual(contracts.Export(self.admin, per_count=0).max_time_stamp, bound)

    def test_an_exception_of_a_callback_stops_the_call_and_comes_back(self):
        def stop(*_):
            raise Stop()

        with ovardx.clsContract() as contracts:
            document = contracts.Export(self.admin, per_count=0).xml
            contracts.AddNewOnly(True)
            contracts.OnProgress(stop)
            with self.assertRaises(Stop):
                contracts.Import(self.admin, document)
            contracts.OnProgress(None)
            contracts.Import(self.admin, document)

            calls = []
            ovardx.set_message_hook(lambda: calls.append(1))
            try:
                contracts.Export(self.admin, per_count=3)
                self.assertGreater(len(calls), 0)
                ovardx.set_message_hook(stop)
                with self.assertRaises(Stop):
                    contracts.Export(self.admin, per_count=3)
            finally:
                ovardx.set_message_hook(None)
            contracts.Export(self.admin, per_count=3)

    def test_a_malformed_document_is_refused_whole(self):
        with ovardx.clsContract() as contracts, self.assertRaises(ovardx.Error) as raised:
            contracts.Import(self.admin, NEW_CONTRACT.replace("</Contract>", ""))
        self.assertEqual(raised.exception.kind, "input")

    def test_unknown_deletion_keys_delete_nothing(self):
        with ovardx.clsDataKey() as keys:
            keys.ImportXMLDataKey(self.admin, 3, "<Delete><Record><UUID>{NO-SUCH}</UUID></Record></Delete>")
            with self.assertRaises(ovardx.Error):
                keys.ImportXMLDataKey(self.admin, 9, "<Delete><Record><UUID>{NO-SUCH}</UUID></Record></Delete>")


class ObjectRulesTest(DemoDatabaseTest):
    def test_an_object_is_used_on_the_thread_that_created_it(self):
        plan = ovardx.clsArapPlan()
        raised = []

        def export():
            try:
                plan.Export(self.admin)
            except ovardx.Error as error:
                raised.append(error)

        thread = threading.Thread(target=export)
        thread.start()
        thread.join()
        self.assertEqual(len(raised), 1)
        self.assertIn("another thread", raised[0].text)
        plan.Export(self.admin, per_count=1)
        plan.close()

    def test_a_closed_object_refuses_calls(self):
        plan = ovardx.clsArapPlan()
        plan.close()
        plan.close()
        with self.assertRaises(ovardx.Error):
            plan.Export(self.admin)

    def test_the_library_version(self):
        self.assertRegex(ovardx.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
