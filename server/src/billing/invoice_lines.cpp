/*
 * Builds draft invoice lines in two passes: time sources are gathered into groups and sorted, then
 * each item is appended as its own line. Lines refer back to their inputs by index, so the caller
 * must keep both vectors in the same order while using the result.
 */
#include "billing/invoice_lines.h"

#include <algorithm>
#include <map>

#include "billing/money.h"
#include "util/time.h"

namespace kes::server::billing {
namespace {

std::string group_key(const TimeSource& s, GroupBy group_by) {
    switch (group_by) {
        case GroupBy::Task:
            // Work without a task gets an empty second part, so it forms one group per project.
            return s.project_id + '\n' + s.task_id.value_or("");
        case GroupBy::Date:
            // The day alone is the key, so work from different projects on one day shares a line.
            return std::to_string(s.day);
        case GroupBy::Project:
        default:
            return s.project_id;
    }
}

std::string group_description(const TimeSource& s, GroupBy group_by) {
    switch (group_by) {
        case GroupBy::Task:
            return s.task_title.empty() ? s.project_name : s.project_name + " · " + s.task_title;
        case GroupBy::Date:
            return "Work on " + format_date(s.day);
        case GroupBy::Project:
        default:
            return s.project_name;
    }
}

}  // namespace

std::optional<GroupBy> parse_group_by(std::string_view text) {
    if (text == "project") return GroupBy::Project;
    if (text == "task") return GroupBy::Task;
    if (text == "date") return GroupBy::Date;
    return std::nullopt;
}

std::vector<DraftLine> draft_lines(const std::vector<TimeSource>& time, const std::vector<ItemSource>& items,
                                   GroupBy group_by) {
    std::vector<DraftLine> lines;
    std::map<std::string, std::size_t> line_of_group;
    // Runs parallel to lines, holding each group's latest day until service_end can be decided.
    std::vector<std::int64_t> last_day;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const auto& s = time[i];
        // try_emplace stores the next line's index only for a new key; otherwise it returns the
        // existing group's index.
        auto [found, added] = line_of_group.try_emplace(group_key(s, group_by), lines.size());
        if (added) {
            DraftLine line;
            line.description = group_description(s, group_by);
            line.source_kind = SourceKind::Time;
            line.service_start = s.day;
            lines.push_back(std::move(line));
            last_day.push_back(s.day);
        }
        auto& line = lines[found->second];
        line.service_start = std::min(line.service_start, s.day);
        last_day[found->second] = std::max(last_day[found->second], s.day);
        line.quantity_seconds += s.billed_seconds;
        line.amount = add_amounts(line.amount, s.amount);
        line.time_sources.push_back(i);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Must run before the sort, which would break the index match with last_day. A group
        // within a single day keeps service_end unset.
        if (last_day[i] != lines[i].service_start) lines[i].service_end = last_day[i];
    }
    // Groups were opened in source order, so the first source of each breaks ties.
    std::sort(lines.begin(), lines.end(), [](const DraftLine& a, const DraftLine& b) {
        if (a.service_start != b.service_start) return a.service_start < b.service_start;
        // Each time line has at least one source, so front() is valid; item lines have none and
        // are therefore added after the sort.
        return a.time_sources.front() < b.time_sources.front();
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        DraftLine line;
        line.description = item.description;
        line.source_kind = item.kind;
        line.service_start = item.service_start;
        line.service_end = item.service_end;
        line.amount = item.amount;
        line.item = i;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace kes::server::billing
