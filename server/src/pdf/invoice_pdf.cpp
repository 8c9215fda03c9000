/*
 * Lays an invoice out in two passes over the same layouts. Texts become measured Pango layouts
 * first, plan() then assigns rows to pages from their heights, and only then is anything drawn to
 * the PDF, because each footer needs the total page count. Draw functions take a y position and
 * mostly return the y below what they drew, which carries the flow down a page. The height()
 * methods repeat the spacing of the matching draw functions, so a change to one needs the same
 * change in the other.
 */
#include "pdf/invoice_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kes/text.h"

namespace kes::server::pdf {
namespace {

// US Letter in points, and the frame every page keeps.
constexpr double kPageWidth = 612;
// Distances run from the top left corner downwards. With these values the content is 504 wide, the
// body ends at y = 732 and the footer text starts at y = 752.
constexpr double kPageHeight = 792;
constexpr double kMargin = 54;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterTop = kPageHeight - kMargin + 14;
constexpr double kBodyBottom = kPageHeight - kMargin - 6;

// Table columns: description, then quantity and amount aligned right.
constexpr double kQuantityRight = kMargin + 390;
// The right edges work out at 444 for quantity and 558 for amount; the latter is also where the
// page's rules end.
constexpr double kAmountRight = kMargin + kContentWidth;
constexpr double kDescriptionWidth = 300;
constexpr double kRowPadding = 4;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.12, 0.14, 0.13};
constexpr Colour kMuted{0.42, 0.45, 0.43};
constexpr Colour kRule{0.82, 0.84, 0.82};
constexpr Colour kWarning{0.70, 0.16, 0.12};

// Turns a C release function into a stateless deleter type, so a unique_ptr using it needs no
// stored function pointer.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
// g_object_unref takes an untyped pointer, which does not match Freer's void(T*) parameter; this
// wrapper gives it the right signature.
void unref_layout(PangoLayout* layout) { g_object_unref(layout); }
using LayoutPtr = std::unique_ptr<PangoLayout, Freer<PangoLayout, unref_layout>>;
using FontPtr = std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;

FontPtr font(const char* description) { return FontPtr(pango_font_description_from_string(description)); }

// One block of text: laid out once, measured, then drawn where the page flow puts it.
struct Text {
    // Owning the layout makes Text move-only, and so are the rows and blocks built from it.
    LayoutPtr layout;
    Colour colour = kInk;

    // Pango reports sizes in units of 1/PANGO_SCALE point, with PANGO_SCALE being 1024: a result
    // of 11264 is 11 points. A wrapped layout reports the height of all its lines.
    [[nodiscard]] double height() const {
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }
    [[nodiscard]] double width() const {
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        return static_cast<double>(w) / PANGO_SCALE;
    }
};

class Writer {
public:
    // Borrows the cairo context, which must outlive the Writer. The fonts are parsed once here and
    // reused for each text.
    explicit Writer(cairo_t* cr)
        : cr_(cr),
          regular_(font("DejaVu Sans 9")),
          small_(font("DejaVu Sans 7.5")),
          bold_(font("DejaVu Sans Bold 9")),
          title_(font("DejaVu Sans Bold 18")),
          heading_(font("DejaVu Sans Bold 7.5")) {}

    enum class Style { Regular, Small, Bold, Title, Heading };

    // `width` > 0 wraps at that width; alignment right needs a width.
    Text text(const std::string& content, Style style, double width = 0, Colour colour = kInk,
              PangoAlignment align = PANGO_ALIGN_LEFT) const {
        // The layout is created from this Writer's context, so text measured by a Writer on a
        // scratch surface never mixes with layouts for the PDF.
        LayoutPtr layout(pango_cairo_create_layout(cr_));
        const auto valid = to_valid_utf8(content);
        // Pango expects UTF-8 and copies the text, so the local string may go away when this
        // returns.
        pango_layout_set_text(layout.get(), valid.data(), static_cast<int>(valid.size()));
        pango_layout_set_font_description(layout.get(), description(style));
        if (width > 0) {
            // Points become Pango units here: a width of 300 is passed as 307200. Without this
            // call the layout stays as wide as its text.
            pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
            // Breaks between words where possible and inside a word only when it is too long for
            // the line, as a payment link can be.
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(layout.get(), align);
        return {std::move(layout), colour};
    }

    // The point (x, y) is the layout's top left corner, not the baseline, which is why callers can
    // stack texts by adding heights. The colour is set on each call, so nothing depends on what
    // was drawn before.
    void draw(const Text& t, double x, double y) const {
        cairo_set_source_rgb(cr_, t.colour.r, t.colour.g, t.colour.b);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, t.layout.get());
    }
    // Right-aligned at `right` for a layout without a width.
    void draw_right(const Text& t, double right, double y) const { draw(t, right - t.width(), y); }

    // Draws across the full content width. Stroking also clears the path, so the next drawing
    // starts afresh.
    void rule(double y, Colour colour = kRule, double width = 0.6) const {
        cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, kMargin, y);
        cairo_line_to(cr_, kMargin + kContentWidth, y);
        cairo_stroke(cr_);
    }

private:
    [[nodiscard]] const PangoFontDescription* description(Style style) const {
        switch (style) {
            case Style::Small: return small_.get();
            case Style::Bold: return bold_.get();
            case Style::Title: return title_.get();
            case Style::Heading: return heading_.get();
            // Regular leaves the switch and takes the return below, which also gives the function
            // a result for a value outside the enum.
            case Style::Regular: break;
        }
        return regular_.get();
    }

    cairo_t* cr_;
    FontPtr regular_, small_, bold_, title_, heading_;
};

using Style = Writer::Style;

// One table line, laid out before paging so that plan() and draw_row() see the same heights.
// Quantity and amount have no wrap width, so the description and dates set the height.
struct Row {
    Text description;
    Text dates;
    Text quantity;
    Text amount;
    // Padding above and below plus the 2-point gap before the dates, as draw_row() spaces them. A
    // description of 22 and dates of 9 give 22 + 9 + 8 + 2 = 41.
    [[nodiscard]] double height() const { return description.height() + dates.height() + 2 * kRowPadding + 2; }
};

struct TableHeader {
    Text description, quantity, amount;
    // Of the 8 extra points, 4 lie between the text and the rule and 4 below the rule.
    [[nodiscard]] double height() const { return description.height() + 8; }
};

// What follows the table, kept whole on one page.
struct Closing {
    std::vector<std::pair<Text, Text>> totals;
    std::optional<Text> memo;
    // Set whenever link is set: height() and draw_closing() read the label after testing only the
    // link.
    std::optional<Text> link_label;
    std::optional<Text> link;
    Text thanks;
    Text prepared;

    // Must add up the same gaps as draw_closing(), since plan() decides from this number whether
    // the block fits. Two totals of height 11 make 14 + 2 * 15 = 44 before the optional parts and
    // the final lines.
    [[nodiscard]] double height() const {
        double h = 14;
        for (const auto& [label, amount] : totals) h += amount.height() + 4;
        if (memo) h += 14 + memo->height();
        if (link) h += 14 + link_label->height() + link->height();
        return h + 22 + thanks.height() + prepared.height();
    }
};

// The first page's head: business and title, then bill-to and payment terms.
double draw_head(const Writer& w, const Paper& paper, double y) {
    // Left and right sides are laid out independently, each with its own running y, and meet again
    // at the larger of the two.
    auto brand = w.text(paper.mark + " / " + paper.business.name, Style::Bold, 300);
    auto address = w.text(paper.business.address, Style::Regular, 300, kMuted);
    auto email = w.text(paper.business.email, Style::Regular, 300, kMuted);
    w.draw(brand, kMargin, y);
    double left = y + brand.height() + 2;
    // An empty layout still has the height of one line, so an empty address is skipped to avoid a
    // blank gap.
    if (!paper.business.address.empty()) {
        w.draw(address, kMargin, left);
        left += address.height();
    }
    w.draw(email, kMargin, left);
    left += email.height();

    auto kind = w.text("INVOICE", Style::Title);
    auto number = w.text(paper.number, Style::Bold);
    // The demo notice is the one mode shown in the warning colour; other modes are muted.
    auto mode = w.text(paper.mode, Style::Heading, 0, paper.mode == kDemoNotice ? kWarning : kMuted);
    const double right = kMargin + kContentWidth;
    double top = y;
    w.draw_right(kind, right, top);
    top += kind.height();
    w.draw_right(number, right, top);
    top += number.height() + 2;
    w.draw_right(mode, right, top);
    top += mode.height();
    if (paper.draft_mark) {
        auto draft = w.text(*paper.draft_mark, Style::Bold, 0, kWarning);
        w.draw_right(draft, right, top + 4);
        top += draft.height() + 4;
    }

    // Starts below whichever side reached further: with left at 110 and top at 125, the next block
    // begins at 149.
    y = std::max(left, top) + 24;
    auto bill_to = w.text("BILL TO", Style::Heading, 0, kMuted);
    auto client = w.text(paper.client.name, Style::Bold, 300);
    auto client_email = w.text(paper.client.email, Style::Regular, 300);
    auto client_address = w.text(paper.client.address, Style::Regular, 300, kMuted);
    auto due_label = w.text("PAYMENT DUE", Style::Heading, 0, kMuted);
    auto due = w.text(paper.due, Style::Regular, 190);
    w.draw(bill_to, kMargin, y);
    w.draw(due_label, kMargin + 330, y);
    double below = y + bill_to.height() + 3;
    // Drawn before `below` moves on, so the due text lines up with the client's name.
    w.draw(due, kMargin + 330, below);
    w.draw(client, kMargin, below);
    below += client.height();
    w.draw(client_email, kMargin, below);
    below += client_email.height();
    if (!paper.client.address.empty()) {
        w.draw(client_address, kMargin, below);
        below += client_address.height();
    }
    // The due text can wrap past the client's lines, so the taller column decides where the table
    // may start.
    return std::max(below, y + bill_to.height() + 3 + due.height()) + 22;
}

// Later pages open with one line naming the invoice.
double draw_continued_head(const Writer& w, const Paper& paper, double y) {
    std::string line = paper.business.name + " · INVOICE " + paper.number;
    // Keeps the demo notice on later pages, where the large mode line of the first head is absent.
    if (paper.mode == kDemoNotice) line += " · " + paper.mode;
    auto head = w.text(line, Style::Small, kContentWidth, kMuted);
    w.draw(head, kMargin, y);
    y += head.height();
    // The draft mark is repeated on each later page and lengthens the head, which is why this head
    // is measured for plan() too.
    if (paper.draft_mark) {
        auto draft = w.text(*paper.draft_mark, Style::Bold, 0, kWarning);
        w.draw(draft, kMargin, y + 2);
        y += draft.height() + 2;
    }
    return y + 14;
}

// Returns the y of the first row, the same distance that plan() adds through header.height().
double draw_table_header(const Writer& w, const TableHeader& header, double y) {
    w.draw(header.description, kMargin, y);
    w.draw_right(header.quantity, kQuantityRight, y);
    w.draw_right(header.amount, kAmountRight, y);
    w.rule(y + header.description.height() + 4, kInk, 0.8);
    return y + header.height();
}

// The closing rule sits at the row's bottom edge, and that edge is the next row's top.
double draw_row(const Writer& w, const Row& row, double y) {
    const double top = y + kRowPadding;
    w.draw(row.description, kMargin, top);
    w.draw(row.dates, kMargin, top + row.description.height() + 2);
    w.draw_right(row.quantity, kQuantityRight, top);
    w.draw_right(row.amount, kAmountRight, top);
    w.rule(y + row.height());
    return y + row.height();
}

// Does no page check itself: plan() has already settled whether the block goes under the rows or
// on a page of its own. The gaps must match Closing::height().
void draw_closing(const Writer& w, const Closing& closing, double y) {
    y += 14;
    for (const auto& [label, amount] : closing.totals) {
        // Labels start at x = 294 and are aligned left, while their amounts share the right edge
        // of the table's amount column.
        w.draw(label, kQuantityRight - 150, y);
        w.draw_right(amount, kAmountRight, y);
        y += amount.height() + 4;
    }
    if (closing.memo) {
        y += 14;
        w.draw(*closing.memo, kMargin, y);
        y += closing.memo->height();
    }
    if (closing.link) {
        y += 14;
        w.draw(*closing.link_label, kMargin, y);
        y += closing.link_label->height();
        w.draw(*closing.link, kMargin, y);
        y += closing.link->height();
    }
    y += 22;
    w.draw(closing.thanks, kMargin, y);
    w.draw(closing.prepared, kMargin, y + closing.thanks.height());
}

// Page numbers count from 1. The footer starts 20 points below the limit plan() uses for rows.
void draw_footer(const Writer& w, const Paper& paper, int page, int pages) {
    auto left = w.text(paper.number, Style::Small, 0, kMuted);
    auto right = w.text("Page " + std::to_string(page) + " of " + std::to_string(pages), Style::Small, 0, kMuted);
    w.draw(left, kMargin, kFooterTop);
    w.draw_right(right, kAmountRight, kFooterTop);
}

// Cairo calls this with each chunk of the PDF; the closure is the output string, so chunks simply
// accumulate in order.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Which rows each page holds, and whether the closing block fits after the last.
struct Flow {
    // Starts with 0 and rises strictly. A page's rows end where the next entry begins, or at the
    // last row.
    std::vector<std::size_t> page_starts;  // the first row of each page
    bool closing_on_new_page = false;
};

// Works from heights alone and draws nothing. The tops are the y values the two heads return, and
// the table header is added on each page that holds rows.
Flow plan(double first_top, double later_top, double header_height, const std::vector<Row>& rows,
          double closing_height) {
    Flow flow;
    // The first page exists even without rows, so an empty invoice still gets its head, table
    // header and closing block.
    flow.page_starts.push_back(0);
    double y = first_top + header_height;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double h = rows[i].height();
        // A row never splits; a row taller than a page still gets a page of its own.
        if (y + h > kBodyBottom && i != flow.page_starts.back()) {
            // Row 0 is already the first page's start, so excluding it above prevents an empty
            // first page. With rows starting at 200 and 30 high, 17 rows reach 710; the next would
            // reach 740, past 732, and opens page two.
            flow.page_starts.push_back(i);
            y = later_top + header_height;
        }
        y += h;
    }
    // Uses the y left after the last row. If that is 650 and the block is 100 high, 750 exceeds
    // 732 and the block moves to its own page.
    flow.closing_on_new_page = y + closing_height > kBodyBottom;
    return flow;
}

}  // namespace

std::string render_invoice_pdf(const Paper& paper) {
    // Declared before the surface, so it is destroyed after it: the surface holds a pointer to
    // this string and may write until it is finished.
    std::string out;
    std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>> surface(
        cairo_pdf_surface_create_for_stream(append, &out, kPageWidth, kPageHeight));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, ("Invoice " + paper.number).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Kestrum");
    {
        // The inner scope releases the context and the layouts made from it before the surface is
        // finished.
        std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>> context(cairo_create(surface.get()));
        cairo_t* cr = context.get();
        const Writer w(cr);

        TableHeader header{w.text("Description", Style::Heading, 0, kMuted),
                           w.text("Quantity", Style::Heading, 0, kMuted), w.text("Amount", Style::Heading, 0, kMuted)};
        std::vector<Row> rows;
        rows.reserve(paper.rows.size());
        for (const auto& r : paper.rows) {
            rows.push_back({w.text(r.description, Style::Regular, kDescriptionWidth),
                            w.text(r.dates, Style::Small, kDescriptionWidth, kMuted), w.text(r.quantity, Style::Regular),
                            w.text(r.amount, Style::Regular)});
        }
        // Initialised by position: the four empty braces are the totals, memo, link label and
        // link, filled in below when the paper has them.
        Closing closing{{}, {}, {}, {}, w.text(kThanks, Style::Regular), w.text(kPrepared, Style::Small, 0, kMuted)};
        for (const auto& t : paper.totals) {
            const auto style = t.emphasised ? Style::Bold : Style::Regular;
            closing.totals.emplace_back(w.text(t.label, style), w.text(t.amount, style));
        }
        if (!paper.memo.empty()) closing.memo = w.text(paper.memo, Style::Regular, kContentWidth);
        if (paper.payment_link) {
            closing.link_label = w.text("Pay " + paper.amount_due + " online:", Style::Bold);
            closing.link = w.text(*paper.payment_link, Style::Small, kContentWidth);
        }

        // The heads' heights come from drawing them; measure on a page that is thrown away.
        double first_top = 0, later_top = 0;
        {
            // A recording surface without extents is unbounded and keeps the drawing in memory, so
            // measuring adds nothing to the PDF bytes.
            std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>> scratch(
                cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
            std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>> scratch_context(cairo_create(scratch.get()));
            const Writer measure(scratch_context.get());
            // Both heads are measured from kMargin, the same y the real pages use, so the returned
            // positions can go straight into the plan.
            first_top = draw_head(measure, paper, kMargin);
            later_top = draw_continued_head(measure, paper, kMargin);
        }
        const auto flow = plan(first_top, later_top, header.height(), rows, closing.height());
        // Three row pages plus a separate closing page give 4, the figure every footer shows.
        const int pages = static_cast<int>(flow.page_starts.size()) + (flow.closing_on_new_page ? 1 : 0);

        for (std::size_t page = 0; page < flow.page_starts.size(); ++page) {
            double y = page == 0 ? draw_head(w, paper, kMargin) : draw_continued_head(w, paper, kMargin);
            y = draw_table_header(w, header, y);
            // With no rows, the single page runs from 0 to 0 and the row loop does nothing.
            const auto end = page + 1 < flow.page_starts.size() ? flow.page_starts[page + 1] : rows.size();
            for (auto i = flow.page_starts[page]; i < end; ++i) y = draw_row(w, rows[i], y);
            const bool last = page + 1 == flow.page_starts.size();
            if (last && !flow.closing_on_new_page) draw_closing(w, closing, y);
            draw_footer(w, paper, static_cast<int>(page) + 1, pages);
            // Emits the finished page and leaves a blank one for the next round.
            cairo_show_page(cr);
        }
        if (flow.closing_on_new_page) {
            // This page has no rows, so the block follows the short head directly, without a table
            // header.
            draw_closing(w, closing, draw_continued_head(w, paper, kMargin));
            draw_footer(w, paper, pages, pages);
            cairo_show_page(cr);
        }
    }
    // Writes the remaining PDF data through append(); it has to come before the return, or the
    // string would lack the end of the file.
    cairo_surface_finish(surface.get());
    return out;
}

}  // namespace kes::server::pdf
