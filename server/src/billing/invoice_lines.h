#pragma once
// The lines of a new invoice draft: time sources grouped by project, task or
// date, and one line per milestone, bucket or period. A line's amount is the
// exact sum of its sources' amounts, which were each rounded once already.
// Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/invoices.h"

namespace kes::server::billing {

// More lines than this could not be revised in one edit, so drafts stop here.
inline constexpr std::size_t kMaxInvoiceLines = 500;

enum class GroupBy { Project, Task, Date };
[[nodiscard]] std::optional<GroupBy> parse_group_by(std::string_view text);

struct TimeSource {
    std::string project_id;
    std::string project_name;
    std::optional<std::string> task_id;
    std::string task_title;  // empty without a task
    std::int64_t day = 0;  // local calendar day the work started
    std::int64_t billed_seconds = 0;
    std::int64_t amount = 0;
};

// A milestone, bucket or period: billed as one line of its own.
struct ItemSource {
    SourceKind kind = SourceKind::Milestone;
    std::string description;
    std::int64_t service_start = 0;  // calendar day
    std::optional<std::int64_t> service_end;
    std::int64_t amount = 0;
};

struct DraftLine {
    std::string description;
    SourceKind source_kind = SourceKind::Time;  // time or the item's kind
    std::int64_t service_start = 0;
    std::optional<std::int64_t> service_end;  // absent when the line covers one day
    std::int64_t quantity_seconds = 0;  // billed seconds of time lines
    std::int64_t amount = 0;
    std::vector<std::size_t> time_sources;  // indexes into the time sources
    std::optional<std::size_t> item;  // index into the items
};

// Time lines first, in the order of their earliest work, then the items as given.
[[nodiscard]] std::vector<DraftLine> draft_lines(const std::vector<TimeSource>& time, const std::vector<ItemSource>& items,
                                                 GroupBy group_by);

}  // namespace kes::server::billing
