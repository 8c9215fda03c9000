#pragma once
// The client-facing invoice document as text: what the invoice paper shows,
// worded and formatted, ready to be laid out. Pure; thread-safe.

#include <optional>
#include <string>
#include <vector>

#include "storage/invoice_store.h"

namespace kes::server::pdf {

struct PaperParty {
    std::string name;
    std::string email;
    std::string address;  // line breaks kept
};

struct PaperRow {
    std::string description;
    std::string dates;  // "Mar 2, 2027" or "Mar 1, 2027 – Mar 31, 2027"
    std::string quantity;  // a clock for time, else "1"
    std::string amount;
};

struct PaperTotal {
    std::string label;
    std::string amount;
    bool emphasised = false;
};

struct Paper {
    std::string mark;  // the product's initials
    PaperParty business;
    PaperParty client;
    std::string number;
    std::string mode;  // the demo notice, or the sandbox name
    std::optional<std::string> draft_mark;
    std::string due;  // "Mar 15, 2027 · USD · PO 7"
    std::vector<PaperRow> rows;
    std::vector<PaperTotal> totals;
    std::string amount_due;  // total − paid, never below zero
    std::string memo;
    std::optional<std::string> payment_link;
};

inline constexpr const char* kDemoNotice = "DEMO DOCUMENT · NO REAL CHARGE";
inline constexpr const char* kDraftNotice = "DRAFT · NOT ISSUED";
inline constexpr const char* kThanks = "Thank you for the trust, and the good work.";
inline constexpr const char* kPrepared = "Prepared with Kestrum";

// "$1,500.00"; a negative amount leads with "−".
[[nodiscard]] std::string format_dollars(std::int64_t cents);
// "Mar 15, 2027" for a "YYYY-MM-DD" date; the text itself when it is none.
[[nodiscard]] std::string format_paper_date(const std::string& date);

// The paper of `invoice`, its dates read in `zone` (UTC when not a zone).
// `payment_link` is shown only while the invoice is issued and not fully paid.
[[nodiscard]] Paper invoice_paper(const store::InvoiceRow& invoice, const std::vector<store::InvoiceLineRow>& lines,
                                  const std::string& zone, const std::optional<std::string>& payment_link);

// "kestrum-invoice-{number}.pdf", the number kept to letters, digits and "-".
[[nodiscard]] std::string pdf_file_name(const std::string& number);

}  // namespace kes::server::pdf
