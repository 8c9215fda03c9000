// Fuzzes the decoding of request bodies: JSON text from the wire through the
// body reader, the field readers and the entry decoders. Nothing may crash,
// and whatever a reader accepts must keep the rule it states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/pipeline.h"
#include "handlers/entry_body.h"
#include "http/fields.h"
#include "util/crypto.h"

namespace {

using kes::server::Fields;
using kes::server::Json;

void require(bool condition) {
    if (!condition) std::abort();
}

// Every reader once on the same body; what a reader returns while the body is
// still valid must keep its rule.
void read_every_kind(const Json& body) {
    Fields f(body);
    const auto text = f.text("description", 40);
    if (f.ok()) require(text.size() <= 40 * 4);
    const auto name = f.trimmed("name", 1, 20);
    if (f.ok()) require(!name.empty() && name.front() != ' ' && name.back() != ' ');
    const auto id = f.nullish_uuid("projectId");
    if (f.ok() && id) require(kes::server::is_uuid(*id));
    const auto amount = f.money_or("amount", 0);
    if (f.ok()) require(amount >= 0 && amount <= kes::server::kMaxMoney);
    const auto seconds = f.nullish_integer("seconds", -5, 5);
    if (f.ok() && seconds) require(*seconds >= -5 && *seconds <= 5);
    const auto kind = f.one_of_or("kind", {"desktop", "cli"}, "cli");
    if (f.ok()) require(kind == "desktop" || kind == "cli");
    const auto ids = f.uuid_list("entryIds", 3, false);
    if (f.ok()) {
        require(ids.size() <= 3);
        for (const auto& each : ids) require(kes::server::is_uuid(each));
    }
    (void)f.optional_timestamp("startedAt");
    (void)f.email("email");
    (void)f.color_or("color", "#000000");
    (void)f.date("anchor");
    f.currency();
    (void)f.check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kes::server::HttpRequest request;
    request.method = "POST";
    request.body.assign(reinterpret_cast<const char*>(data), size);
    const auto body = kes::server::read_body(request);
    if (!body) return 0;
    require(body->is_object());
    read_every_kind(*body);
    if (const auto entry = kes::server::decode_new_entry(*body)) require(entry->description.size() <= 2000 * 4);
    if (const auto approval = kes::server::decode_session_approval(*body)) {
        require(approval->version > 0);
        require(!approval->entry.description.empty());
    }
    return 0;
}
