/*
 * Turns a finished tally of the log into one self-contained HTML page. The page goes out in pieces
 * through a sink: first the head, notices and facts about the log, then one section per chosen
 * action, then one summed section for the remaining names. The choice is made separately and gives
 * indexes into the tally's actions, so the actions must not change while the page is written.
 * Charts are inline SVG drawn as strings, and text from the log is decoded from CP932 to UTF-8 and
 * escaped before it enters the markup.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cstdio>

#include "base/cp932.h"
#include "base/language.h"
#include "base/menu_captions.h"

namespace {

// The window includes today, so the first bar is 89 days back.
constexpr int ChartDays = 90;
// Names that are not registered get a section of their own only among the most counted.
constexpr std::size_t OtherNamesShown = 20;

// Where the click-history option is, named as the menu shows it.
std::string clickHistoryOptionText() {
    // The text comes back unescaped; the notices escape it before putting it in the page.
    return TrFormat("「%s」にある「%s」", {CaptionAsShown(Tr(OptionsMenuCaption)),
                                           CaptionAsShown(Tr(ClickHistoryMenuCaption))});
}

// The styles have to stay inline in the page, since its policy allows no fetched stylesheet. The
// bar, cell and empty classes colour the SVG shapes; the cells share one green, and hourGrid
// varies only its opacity.
constexpr const char* Style = R"(
body{font-family:"IPAPGothic","IPAGothic","Meiryo","Yu Gothic",sans-serif;margin:24px;color:#222;background:#f6f6f3}
h1{font-size:22px;margin:0 0 6px}
.meta{color:#555;font-size:13px;margin:2px 0}
.notice{background:#fff4d6;border:1px solid #e0c060;padding:10px 14px;border-radius:6px}
section.action{background:#fff;border:1px solid #ddd;border-radius:8px;padding:14px 18px;margin:16px 0}
h2{font-size:18px;margin:0 0 10px}
h2 .slot{font-size:12px;color:#777;font-weight:normal;margin-left:8px}
h3{font-size:13px;color:#444;margin:14px 0 4px}
.cols{display:flex;flex-wrap:wrap;gap:28px}
table.figures{border-collapse:collapse;font-size:14px}
table.figures th,table.figures td{border-bottom:1px solid #eee;padding:3px 12px;text-align:right}
table.figures th:first-child{text-align:left}
dl.facts{display:grid;grid-template-columns:auto auto;gap:4px 14px;font-size:14px;margin:0}
dl.facts dt{color:#555}
dl.facts dd{margin:0}
svg text{font-size:10px;fill:#555}
.bar{fill:#3b7dd8}
.cell{fill:#2e9e5b}
.empty{fill:#eee}
)";

// The result holds digits and at most a minus sign, so it goes into text, attributes and ids
// without escaping.
std::string number(std::int64_t n) {
    return std::to_string(n);
}

// A streak of zero days has no first or last day worth showing, so it gets the bare text without
// dates.
std::string streakText(const Streak& s) {
    if (s.days == 0) {
        return Tr("0日");
    }
    return TrFormat("%s日（%s〜%s）", {number(s.days), dateText(s.first), dateText(s.last)});
}

// Escapes the text but not the id, so the id must be plain characters, as the ones made from a
// section's index are.
std::string dd(const std::string& id, const std::string& text) {
    return "<dd id=\"" + id + "\">" + escapeHtml(text) + "</dd>";
}

// Draws one bar for each day of the window, scaled so that the busiest day in it fills the full
// height.
std::string barChart(const ActionTally& action, int today, const std::string& id) {
    const int first = today - (ChartDays - 1);
    // Starting at 1 rather than 0 keeps the division for the bar height valid when no day in the
    // window has a count.
    std::int32_t max = 1;
    for (const DayTally& tally : action.days) {
        // Days outside the window are not drawn, so they must not set the scale: one very busy day
        // last year would flatten all the bars shown.
        if (tally.day >= first && tally.day <= today) {
            max = std::max(max, tally.counts);
        }
    }
    constexpr int barWidth = 8;
    constexpr int height = 100;
    constexpr int left = 30;
    // 30 for the scale at the left, 90 bars of 8, and 10 at the right make 760.
    const int width = left + ChartDays * barWidth + 10;
    std::string svg = "<svg id=\"" + id + "\" width=\"" + number(width) + "\" height=\"" +
                      number(height + 30) + "\" role=\"img\">";
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(height + 5) + "\" x2=\"" +
           number(width - 10) + "\" y2=\"" + number(height + 5) + "\" stroke=\"#999\"/>";
    svg += "<text x=\"" + number(left - 4) + "\" y=\"14\" text-anchor=\"end\">" + number(max) +
           "</text><text x=\"" + number(left - 4) + "\" y=\"" + number(height + 5) +
           "\" text-anchor=\"end\">0</text>";
    for (int i = 0; i < ChartDays; ++i) {
        const int day = first + i;
        // A day without an entry in the tally is drawn as zero, so the bars stay aligned with the
        // calendar.
        const DayTally* found = action.dayTally(day);
        const std::int32_t counts = found == nullptr ? 0 : found->counts;
        // Multiplied before dividing, because whole numbers round down: 3 counts against a maximum
        // of 8 give 300 / 8 = 37, while 3 / 8 first would give 0.
        const int h = counts * height / max;
        const int x = left + i * barWidth;
        // In SVG y grows downwards, so a bar starts at its top edge: with a height of 37 it starts
        // at 68 and ends on the axis at 105. One pixel on each side separates neighbours.
        svg += "<rect class=\"bar\" x=\"" + number(x + 1) + "\" y=\"" + number(height + 5 - h) +
               "\" width=\"" + number(barWidth - 2) + "\" height=\"" + number(h) + "\"><title>" +
               TrFormat("%s %s回", {dateText(day), number(counts)}) + "</title></rect>";
        const CivilDate d = civilDate(day);
        // Dates are written under the first bar and under each first of a month; one for every bar
        // would overlap.
        if (i == 0 || d.day == 1) {
            svg += "<text x=\"" + number(x) + "\" y=\"" + number(height + 20) + "\">" +
                   number(d.month) + "/" + number(d.day) + "</text>";
        }
    }
    return svg + "</svg>";
}

// One row per weekday of the person's day, its 24 hours from the hour the day starts.
std::string hourGrid(const ActionTally& action, const std::string& id, int dayStartHour) {
    // Index 0 is Monday, the order action.hours is asked in. The names are kept untranslated here
    // and go through Tr where they are drawn, so they follow the current language.
    static constexpr const char* weekdays[] = {TrNoop("月"), TrNoop("火"), TrNoop("水"),
                                               TrNoop("木"), TrNoop("金"), TrNoop("土"),
                                               TrNoop("日")};
    // May stay 0 for an action without counts; the division by it further down is reached only for
    // a cell above zero.
    std::int32_t max = 0;
    for (const HourCell& entry : action.hourCells) {
        max = std::max(max, entry.counts);
    }
    constexpr int cell = 14;
    constexpr int left = 20;
    constexpr int top = 14;
    std::string svg = "<svg id=\"" + id + "\" width=\"" + number(left + 24 * cell + 4) +
                      "\" height=\"" + number(top + 7 * cell + 4) + "\" role=\"img\">";
    // Labels every sixth column, in clock hours: a day starting at 4 shows 4, 10, 16 and 22.
    for (int column = 0; column < 24; column += 6) {
        svg += "<text x=\"" + number(left + column * cell) + "\" y=\"10\">" +
               TrFormat("%s時", {number((dayStartHour + column) % 24)}) + "</text>";
    }
    for (int w = 0; w < 7; ++w) {
        svg += "<text x=\"0\" y=\"" + number(top + w * cell + 11) + "\">" + Tr(weekdays[w]) +
               "</text>";
        for (int column = 0; column < 24; ++column) {
            // Columns run from the start of the day, but the tally is asked by clock hour. With a
            // day starting at 4, column 0 is 4 o'clock and column 21 is 1 o'clock at night, still
            // in the row of the day that began before it.
            const int h = (dayStartHour + column) % 24;
            const std::int32_t n = action.hours(w, h);
            const std::string x = number(left + column * cell);
            const std::string y = number(top + w * cell);
            svg += "<rect class=\"" + std::string(n > 0 ? "cell" : "empty") + "\" x=\"" + x +
                   "\" y=\"" + y + "\" width=\"" + number(cell - 2) + "\" height=\"" +
                   number(cell - 2) + "\"";
            if (n > 0) {
                char opacity[16];
                // The floor of 0.2 keeps a single count visible beside a busy hour. With a maximum
                // of 12, 3 counts give 0.2 + 0.8 * 3 / 12 = 0.40, and the busiest cell gets 1.00.
                // Starting from 0.8 makes the whole sum floating-point.
                std::snprintf(opacity, sizeof opacity, "%.2f", 0.2 + 0.8 * n / max);
                svg += std::string(" fill-opacity=\"") + opacity + "\"";
            }
            svg += "><title>" +
                   TrFormat("%s曜 %s時 %s回", {Tr(weekdays[w]), number(h), number(n)}) +
                   "</title></rect>";
        }
    }
    return svg + "</svg>";
}

// Builds the full section of one action as a string: name and slot, totals by period, streaks and
// other facts, then both charts.
std::string actionSection(const ActionTally& action, std::size_t index, int today,
                          int dayStartHour) {
    const ActionSummary s = summarize(action, today);
    // The prefix for every id in the section. It comes from the action's place in the tally, not
    // from its name, so it is unique and needs no escaping whatever the name holds.
    const std::string id = "a" + number(static_cast<std::int64_t>(index));
    std::string html = "<section class=\"action\" id=\"" + id + "\"><h2><span id=\"" + id +
                       "-name\">" + escapeHtml(cp932::decode(action.nameBytes)) +
                       "</span><span class=\"slot\">" +
                       (action.slot >= 0 ? TrFormat("登録中 %s番", {number(action.slot)})
                                         : std::string(Tr("登録なし"))) +
                       "</span></h2><div class=\"cols\">";
    html += std::string("<table class=\"figures\"><tr><th></th><th>") + Tr("回数") + "</th><th>" +
            Tr("ポイント") + "</th></tr>";
    // Pairs the id part of each row with its figures. The id parts are not translated, so the ids
    // are the same in every language.
    const std::pair<const char*, const Period*> rows[] = {
        {"total", &s.total}, {"today", &s.today}, {"week", &s.week}, {"month", &s.month}};
    // Runs parallel to rows: both must keep the same length and order, or a figure gets the wrong
    // label.
    static constexpr const char* labels[] = {TrNoop("合計"), TrNoop("今日"), TrNoop("今週"),
                                             TrNoop("今月")};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string rowId = id + "-" + rows[i].first;
        html += std::string("<tr><th>") + Tr(labels[i]) + "</th><td id=\"" + rowId + "-counts\">" +
                number(rows[i].second->counts) + "</td><td id=\"" + rowId + "-points\">" +
                number(rows[i].second->points) + "</td></tr>";
    }
    html += "</table><dl class=\"facts\">";
    const auto dt = [](const char* text) { return std::string("<dt>") + Tr(text) + "</dt>"; };
    html += dt(TrNoop("今の連続記録")) + dd(id + "-current-streak", streakText(s.current));
    html += dt(TrNoop("最長の連続記録")) + dd(id + "-best-streak", streakText(s.best));
    html += dt(TrNoop("目標達成")) + dd(id + "-goals", TrFormat("%s回", {number(action.goals)}));
    // An action that is registered but was never counted has no last time to show.
    html += dt(TrNoop("最後のカウント")) + dd(id + "-last-count", action.lastCountText().empty()
                                                                      ? Tr("なし")
                                                                      : action.lastCountText());
    html += "</dl></div>";
    html += "<h3>" + TrFormat("最近%s日のカウント", {number(ChartDays)}) + "</h3>" +
            barChart(action, today, id + "-days");
    html += std::string("<h3>") + Tr("曜日と時間帯") + "</h3>" +
            hourGrid(action, id + "-hours", dayStartHour);
    return html + "</section>\n";
}

// A four-digit year gives 19 characters, well within the buffer. The text is digits and
// separators, so the caller inserts it unescaped.
std::string nowText(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

}  // namespace

// Covers both kinds of quote, so the result fits in element text and in quoted attributes. Working
// byte by byte is fine for UTF-8, where no byte of a longer character equals one of these five. A
// single pass keeps the ampersands it adds from being escaped again.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The calls to out must keep their order, as together they form one document. Sections are sent
// one at a time, so the page is never held whole here.
void writeReportPage(const ReportTally& tally, const PageFacts& facts, const PageSink& out) {
    // Today is the person's day, as the tally counted the lines' days.
    const int today = dayNumberAt(facts.now.year, facts.now.month, facts.now.day, facts.now.hour,
                                  tally.dayStartHour());
    std::string html =
        std::string("<!DOCTYPE html>\n<html lang=\"") +
        (CurrentLanguage() == Language::Japanese ? "ja" : "en") +
        "\"><head><meta charset=\"utf-8\">"
        // Nothing on this page may be fetched or run, whatever a name in the log holds.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
        Tr("Plaudexカウンタの記録") + "</title><style>";
    html += Style;
    html += std::string("</style></head><body><h1>") + Tr("Plaudexカウンタの記録") + "</h1>\n";
    // A missing log comes before a switched-off history, so at most one notice appears.
    if (!facts.logFound) {
        html += "<p class=\"notice\" id=\"history-missing\">" +
                TrFormat(
                    "クリックの履歴がまだありません。"
                    "管理メニュー（アイコンの右クリック）の%sをオンにすると、"
                    "次のカウントから記録されます。",
                    {escapeHtml(clickHistoryOptionText())}) +
                "</p>\n";
    } else if (!facts.historyOn) {
        html += "<p class=\"notice\" id=\"history-off\">" +
                TrFormat(
                    "クリックの履歴の記録は今オフです。"
                    "続けて記録するには、管理メニュー（アイコンの右クリック）の%s"
                    "をオンにしてください。",
                    {escapeHtml(clickHistoryOptionText())}) +
                "</p>\n";
    }
    // A log without a readable line still gets this paragraph: the dates then read as none, and
    // the skipped count tells why.
    if (facts.logFound) {
        // Wraps without escaping, because TrFormat puts the result into the page as markup; text
        // that needs escaping is escaped by the caller first.
        const auto span = [](const char* id, const std::string& text) {
            return std::string("<span id=\"") + id + "\">" + text + "</span>";
        };
        html +=
            "<p class=\"meta\">" +
            TrFormat("記録の期間: %s 〜 %s　読み取った行: %s　読めなかった行: %s",
                     {span("log-first",
                           escapeHtml(tally.firstDate().empty() ? Tr("なし") : tally.firstDate())),
                      span("log-last",
                           escapeHtml(tally.lastDate().empty() ? Tr("なし") : tally.lastDate())),
                      span("log-lines", number(tally.lines())),
                      span("log-skipped", number(tally.skipped()))}) +
            "</p>\n";
    }
    std::string dayStart;
    if (tally.dayStartHour() != 0) {
        // Said only when it is not midnight: a count at 01:30 shows under the day before.
        char hour[8];
        // An hour of 4 becomes 04:00.
        std::snprintf(hour, sizeof hour, "%02d:00", tally.dayStartHour());
        dayStart = "　" + TrFormat("一日の区切り: %s",
                                   {"<span id=\"day-start\">" + std::string(hour) + "</span>"});
    }
    // The link is a bare file name, so it works as long as the CSV lies beside the page, even
    // after both are moved.
    html += "<p class=\"meta\">" +
            TrFormat("作成: %s", {"<span id=\"generated\">" + nowText(facts.now) + "</span>"}) +
            dayStart + "　<a href=\"" + escapeHtml(facts.csvName) + "\">" + Tr("記録の一覧 (CSV)") +
            "</a></p>\n";
    // The page is still completed after this: the selection below is then empty and adds no
    // section.
    if (tally.actions().empty()) {
        html += std::string("<p id=\"no-actions\">") + Tr("表示するアクションがありません。") +
                "</p>\n";
    }
    out(html);

    const PageSelection selection = selectSections(tally, OtherNamesShown);
    for (const std::size_t index : selection.sections) {
        // Passes the index in the tally, not the position on the page, so an action's ids do not
        // depend on the order shown.
        out(actionSection(tally.actions()[index], index, today, tally.dayStartHour()));
    }
    if (selection.otherNames > 0) {
        // Names beyond those shown get one line: a log of many one-off names (typing
        // mistakes, an imported list) must not make the page grow with every name.
        out("<section class=\"action\" id=\"others\"><h2>" +
            TrFormat("その他の名前: %s件",
                     {"<span id=\"others-names\">" +
                      number(static_cast<std::int64_t>(selection.otherNames)) + "</span>"}) +
            "</h2><table class=\"figures\"><tr><th></th><th>" + Tr("回数") + "</th><th>" +
            Tr("ポイント") + "</th></tr><tr><th>" + Tr("合計") +
            "</th><td id=\"others-total-counts\">" + number(selection.otherCounts) +
            "</td><td id=\"others-total-points\">" + number(selection.otherPoints) +
            "</td></tr></table><p class=\"meta\">" + Tr("それぞれの記録は CSV にあります。") +
            "</p></section>\n");
    }
    out("</body></html>\n");
}

// Registered actions all get a section, in the tally's order, followed by the most counted of the
// others up to othersShown. The rest are only added up: with a limit of 20 and 23 unregistered
// names, 20 get sections and otherNames is 3.
PageSelection selectSections(const ReportTally& tally, std::size_t othersShown) {
    PageSelection selection;
    const auto& actions = tally.actions();
    std::vector<std::pair<std::int64_t, std::size_t>> others;  // (counts, index)
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].slot >= 0) {
            selection.sections.push_back(i);
        } else {
            others.emplace_back(totalOf(actions[i]).counts, i);
        }
    }
    // The most counted first; among equals, the one seen first in the log.
    const auto before = [](const auto& a, const auto& b) {
        // partial_sort does not keep equal elements in order, so the index has to decide: (5, 3)
        // comes before (5, 7), and both before (4, 1).
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    // Without this limit, fewer names than othersShown would put the middle iterator past the end.
    const std::size_t shown = std::min(othersShown, others.size());
    std::partial_sort(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(shown),
                      others.end(), before);
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i < shown) {
            selection.sections.push_back(others[i].second);
        } else {
            // The pair holds only the counts, so the total is worked out again for the points. The
            // names left here are in no particular order, which does not matter for sums.
            const Period total = totalOf(actions[others[i].second]);
            ++selection.otherNames;
            selection.otherCounts += total.counts;
            selection.otherPoints += total.points;
        }
    }
    return selection;
}
