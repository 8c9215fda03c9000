/*
 * Picks the active projects out of a workspace snapshot and renders the rows as a text table or as
 * JSON. Both renderings take the same rows, so filtering happens once, in active_projects.
 */
#include "project_list.h"

#include <algorithm>
#include <array>

#include "kes/text.h"

namespace kes::cli {
namespace {

// A missing key and a value that is not a string both give an empty string, so one odd field
// leaves a blank cell instead of failing the list.
std::string text_of(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<std::vector<ProjectRow>> active_projects(const nlohmann::json& snapshot) {
    const auto projects = snapshot.is_object() ? snapshot.find("projects") : snapshot.end();
    if (!snapshot.is_object() || projects == snapshot.end() || !projects->is_array()) {
        return fail("The workspace sent a project list this tool cannot read.");
    }
    std::vector<ProjectRow> rows;
    for (const auto& project : *projects) {
        if (!project.is_object() || text_of(project, "status") != "active") continue;
        rows.push_back({text_of(project, "id"), text_of(project, "client_name"), text_of(project, "name"),
                        text_of(project, "model")});
    }
    return rows;
}

std::string project_table(const std::vector<ProjectRow>& rows) {
    if (rows.empty()) return "No active projects.\n";
    using Line = std::array<std::string_view, 4>;
    // The lines only view the strings in rows, which outlive them. The heading is a line too, so
    // it counts towards the widths.
    std::vector<Line> lines{{"ID", "CLIENT", "NAME", "MODEL"}};
    for (const auto& row : rows) lines.push_back({row.id, row.client, row.name, row.model});
    std::array<std::size_t, 4> widths{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], scalar_count(line[c]));
    }
    std::string text;
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            // Under CLIENT, 6 wide, a 3-character name gets 3 + 2 = 5 spaces. The width is the
            // column's maximum, so the subtraction cannot wrap; the last column gets no trailing
            // spaces.
            if (c + 1 < line.size()) text.append(widths[c] - scalar_count(line[c]) + 2, ' ');
        }
        text += '\n';
    }
    return text;
}

nlohmann::ordered_json project_json(const std::vector<ProjectRow>& rows) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
        list.push_back({{"id", row.id}, {"client", row.client}, {"name", row.name}, {"model", row.model}});
    }
    return list;
}

}  // namespace kes::cli
