// The suite's stand-ins of the logging-graph queries, and the record
// builders of the tests.
#include <cstdio>

#include "graph_fixture.h"

// SetUp of the fixture replaces this object with a default one, so a first column set by one test
// does not reach the next.
GraphFilterFakes graph_filter;

// Answers success with the same first column for whichever record is asked; the first two
// arguments are ignored.
int get_analysis_logging_graph_continue(uint8_t, uint8_t, uint16_t* group_index) {
    *group_index = graph_filter.logging_first;
    return 0;
}

// Writes each byte of the converted device as two hex digits, so a byte 0x0A becomes "0a". The
// text covers the whole struct in memory order, which makes it fit for comparing with recorded
// text but not for reading an address from it.
std::string dev_text(const sf::Dev& d) {
    const PLC_DEVICE dev = gr_plc(d);
    std::string s = "dev";
    const auto* b = reinterpret_cast<const uchar*>(&dev);
    for (size_t i = 0; i < sizeof dev; ++i) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", b[i]);
        s += h;
    }
    return s;
}

// Keeps the order of the log. An empty prefix list selects nothing.
std::vector<std::string> calls_named(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const auto& c : widget_calls())
        for (const auto& p : prefixes)
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                // Without the break, a call that matches two prefixes would be listed twice.
                break;
            }
    return out;
}

namespace {
// Writes the kind byte and then only what that kind carries: a 16-bit constant for 8, a 32-bit one
// for 9, nothing for 16, 17, 32 and 33, otherwise a device. Kinds 18, 19, 34 and 35 carry the
// device in the upper limit only, which is why the caller has to say which limit it writes.
void limit_bytes(sf::Part& p, const Limit& l, bool lower) {
    p.u8(l.kind);
    if (l.kind == 8) {
        p.u16(l.value);
    } else if (l.kind == 9) {
        p.u32(l.value);
    } else if (l.kind == 16 || l.kind == 17 || l.kind == 32 || l.kind == 33) {
    } else if (l.kind == 18 || l.kind == 34 || l.kind == 19 || l.kind == 35) {
        if (!lower) p.dev(l.dev);
    } else {
        p.dev(l.dev);
    }
}
}  // namespace

sf::Bytes line_graph(const Graph& g) {
    sf::Part p(36, kGrForm);
    p.u16(0).u8(2).text("LG").u8(0).u8(g.source);
    // The mode device is written unconditionally for a non-zero source, but for source 0 only when
    // the stop flag is set. The layout after this point depends on it.
    if (g.source != 0) {
        p.u8(uint8_t(g.lines.size())).u8(g.direction).dev(g.mode_dev);
    } else {
        p.u8(g.group).u8(uint8_t(g.lines.size())).u8(g.typegraph);
        if (g.typegraph == 0) p.u8(g.scroll);
        p.u8(g.direction).u8(g.stop);
        if (g.stop != 0) p.dev(g.mode_dev);
    }
    p.u16(g.plots).u16(g.interval).rgb({1, 1, 1}).u8(1).u8(1).rgb({2, 2, 2}).rgb({3, 3, 3}).u8(g.frame);
    if (g.frame != 0) p.rgb({4, 4, 4});
    p.u8(g.security).u8(g.setting).u16(uint16_t(g.x)).u16(uint16_t(g.y)).u16(uint16_t(g.w)).u16(uint16_t(g.h));
    // Each setting bit adds its own block, in this order. A setting of 11 (1 + 2 + 8) writes all
    // three, and 0 writes none.
    if (g.setting & 1) p.u8(g.bar_cnt).u16(g.bar_width).u16(g.marge);
    if (g.setting & 2) p.u8(g.term);
    if (g.setting & 8) p.u16(uint16_t(g.extra.size())).raw(g.extra);
    // Bit 2 of the setting alone is not enough: with source 0 the lines get neither a device nor
    // the four logging bytes.
    const bool logging = g.source != 0 && (g.setting & 2) != 0;
    for (const Line& l : g.lines) {
        p.u8(uint8_t(l.comment.size())).text(l.comment).u8(l.kind);
        if (l.kind == 16) {
            p.u8(l.ptrn).rgb(l.ptrn_color).rgb(l.bar_color).u8(l.bar_frame);
            if (l.bar_frame != 0) p.rgb(l.frame_color).u8(1);
        } else {
            p.rgb(l.color).u8(l.mark);
        }
        if (g.source != 0) p.dev(l.dev);
        if (logging) p.u8(l.area).u8(l.group).u8(l.column).u8(l.show);
        p.u8(l.format);
        limit_bytes(p, l.max, false);
        limit_bytes(p, l.min, true);
        p.reverse_normal(l.normal).reverse_condition(l.cond_code, l.cond);
    }
    return p.end();
}

sf::Bytes alarm_list(const AlarmList& a) {
    sf::Part p(50, kGrForm);
    p.u16(a.part_no).u8(2).text("AL").u8(0).u8(a.mode);
    // A count other than 0xFFFF is written as given, so a test can let the record announce a
    // number that differs from the alarms that follow.
    const uint16_t n = a.count != 0xFFFF ? a.count : uint16_t(a.alarms.size());
    if (a.mode == 0) {
        p.u8(a.group).u16(n).u8(a.date).u8(a.time).u8(a.events);
        if (a.events & 1) p.rgb({11, 12, 13});
        if (a.events & 2) p.rgb({21, 22, 23});
        if (a.events & 4) p.rgb({31, 32, 33});
        p.rgb({41, 42, 43});
        // The width grows with the bit number, so each event has its own: events 5 with ev_w 40
        // writes the widths 40 and 42.
        for (int b = 0; b < 3; ++b)
            if (a.events & (1 << b)) p.u16(uint16_t(a.ev_w + b)).u16(uint16_t(a.ev_h));
        p.u8(a.ev_langs);
        if (a.ev_langs != 0) p.u16(0x0001);
        // One set of 18 bytes per language and event, where a language count of 0 still counts as
        // one. Events 5 in 2 languages give 2 * 2 = 4 sets, or 72 bytes.
        const int sets = (a.ev_langs == 0 ? 1 : a.ev_langs) * __builtin_popcount(a.events & 7);
        p.fill(size_t(18 * sets), 'e');
        p.u8(0).u8(a.stop);
        if (a.stop != 0) p.dev(a.stop_dev);
    } else if (a.mode == 1) {
        p.u8(a.group).u16(n).u8(a.display_format).rgb({51, 52, 53}).rgb({61, 62, 63});
    } else {
        p.dev(a.watch).u16(n).u8(a.level).rgb({51, 52, 53}).rgb({61, 62, 63});
    }
    p.u8(20).u8(a.rows).u8(1).u8(2).u8(0).u8(a.security).u8(0).u8(a.frame);
    if (a.frame != 0) p.rgb({71, 72, 73});
    p.u8(0).u16(uint16_t(a.x)).u16(uint16_t(a.y)).u16(uint16_t(a.w)).u16(uint16_t(a.h)).u8(a.guidance);
    if (a.guidance == 1) {
        p.u8(10).u8(3).u8(1).rgb({0, 0, 0}).rgb({81, 82, 83}).u8(a.guide_frame);
        if (a.guide_frame != 0) p.rgb({91, 92, 93}).u8(1);
        p.u16(uint16_t(a.gx)).u16(uint16_t(a.gy)).u16(uint16_t(a.gw)).u16(uint16_t(a.gh));
    } else if (a.guidance == 2) {
        p.u16(a.offset_screen);
    }
    for (size_t i = 0; i < a.alarms.size(); ++i) {
        const Alarm& al = a.alarms[i];
        p.u32(0).u16(uint16_t(al.w)).u16(uint16_t(al.h)).u8(uint8_t(al.messages.size())).u16(0x0001);
        for (const auto& m : al.messages) p.u8(0).u8(uint8_t(m.size())).text(m);
        p.u16(0);
        if (a.guidance == 1) {
            const size_t g = al.guide_mask ? al.guides.size() : 0;
            p.u8(uint8_t(g));
            if (g != 0) p.u16(0x0001);
            for (const auto& t : al.guides) p.u8(0).u16(uint16_t(t.size())).text(t);
        }
    }
    return p.end();
}
