/*
 * Turns a plan filter text into a dictionary of criteria, then that dictionary into T-SQL
 * conditions. ParsePlanFilter runs first and checks dates as it reads. PlanFilterConditions then
 * reads only the six keys it knows, so any other key is stored but adds nothing.
 */
#include "arap_plan/PlanFilter.h"

#include <string_view>

#include "object_library/Text.h"
#include "ovardx/Error.h"
#include "session/LocalizedText.h"
#include "session/SqlText.h"

namespace ovardx {

ValueDictionary ParsePlanFilter(const std::string& filterText, const std::string& language) {
    ValueDictionary filter;
    std::string_view rest = filterText;
    // Each pass takes the text up to the next "||". When none is left, substr(0, npos) takes the
    // rest and rest becomes empty, which ends the loop: "a=1||b=2" gives "a=1", then "b=2".
    while (!rest.empty()) {
        const std::size_t bar = rest.find("||");
        const std::string_view part = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 2);

        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(TrimBlanks(part.substr(0, equals)));
        const std::string value(TrimBlanks(part.substr(equals + 1)));
        // Keys are found without regard to case ("datefrom" sets DateFrom),
        // so the date check must match them the same way.
        if ((EqualsNoCase(key, "DateFrom") || EqualsNoCase(key, "DateTo")) && !DateTime::Parse(value))
            Raise(errnum::kApplicationError, kPlanFilterSource, LoadLocalizedText(kInvalidDateText, language),
                  FailureKind::Input);
        // An empty key, as in "=x", is dropped, but only after the date check has run.
        if (!key.empty()) filter.SetValue(key, value);
    }
    return filter;
}

std::string PlanFilterConditions(const ValueDictionary& filter) {
    // A missing key reads as empty text, so its condition is left out.
    auto valueOf = [&](const char* key) { return filter.GetValueOr(key, "").ToText(); };
    auto dateOf = [&](const char* key) { return filter.GetValue(key).ToDate().DateText(); };
    std::string conditions;
    if (!valueOf("UUID").empty()) conditions += " and i.uuid='" + QuoteSqlText(valueOf("UUID")) + "'";
    if (!valueOf("Number").empty()) conditions += " and i.FNumber='" + QuoteSqlText(valueOf("Number")) + "'";
    if (!valueOf("Name").empty()) conditions += " and i.FName='" + QuoteSqlText(valueOf("Name")) + "'";
    // Dates are written in DateText form from the parsed value, not as typed, and do not pass
    // through QuoteSqlText.
    if (!valueOf("DateFrom").empty()) conditions += " and d.FDate>='" + dateOf("DateFrom") + "'";
    if (!valueOf("DateTo").empty()) conditions += " and d.FDate<='" + dateOf("DateTo") + "'";
    if (!valueOf("TSql").empty()) conditions += " and " + valueOf("TSql");
    return conditions;
}

}  // namespace ovardx
