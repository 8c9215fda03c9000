#pragma once
// The fields an invoice is listed with, written once for the snapshot's list
// and the billing replies alike.

#include <string_view>

#include "services/invoices.h"
#include "storage/invoice_store.h"
#include "util/timestamp_text.h"

namespace kes::server::invoices {

// Calls `put(name, value)` for each listed field in order; timestamps come as
// TimestampText, for the writer to take its view.
template <class Put>
void put_summary(const store::InvoiceRow& i, Put&& put) {
    put(std::string_view("id"), i.id);
    put(std::string_view("number"), display_number(i));
    put(std::string_view("revision"), i.revision);
    put(std::string_view("client_id"), i.client_id);
    put(std::string_view("client_name"), i.client.name);
    put(std::string_view("issuance_state"), word(i.issuance_state));
    put(std::string_view("approval_state"), word(i.approval_state));
    put(std::string_view("collection_state"), word(i.collection_state));
    put(std::string_view("due_at"), TimestampText(i.due_at));
    put(std::string_view("created_at"), TimestampText(i.created_at));
    put(std::string_view("total"), i.total);
}

}  // namespace kes::server::invoices
