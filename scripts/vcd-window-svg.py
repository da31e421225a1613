#!/usr/bin/env python3
"""Renders a time window of a Value Change Dump as an SVG picture.

    scripts/vcd-window-svg.py line.vcd --from 12000000 --to 13600000 \
        --signals uart.tx,uart.temt,uart.txFifo,bus.ioWrite -o burst.svg

Times are in the dump's units (ns for the simulator's dumps). 1-bit signals
are drawn as levels; pulses too short to see at the picture's scale are drawn
as ticks, so every access of a bus strobe shows. Wider signals are drawn as a
staircase of their value with the value written where there is room.
"""
import argparse
import html
import sys


def read_vcd(path, wanted):
    ids, widths, changes = {}, {}, {name: [] for name in wanted}
    scope, now, header = "", 0, True
    with open(path) as dump:
        for line in dump:
            words = line.split()
            if not words:
                continue
            if header:
                if words[0] == "$scope":
                    scope = words[2]
                elif words[0] == "$var":
                    name = scope + "." + words[4]
                    if name in changes:
                        ids.setdefault(words[3], []).append(name)
                        widths[name] = int(words[2])
                elif words[0] == "$enddefinitions":
                    header = False
                continue
            word = words[0]
            if word[0] == "#":
                now = int(word[1:])
            elif word[0] == "b" and len(words) > 1:
                for name in ids.get(words[1], []):
                    changes[name].append((now, int(word[1:], 2)))
            elif word[0] in "01":
                for name in ids.get(word[1:], []):
                    changes[name].append((now, int(word[0])))
    missing = [name for name in wanted if name not in widths]
    if missing:
        sys.exit("vcd-window-svg: no such signal: " + ", ".join(missing))
    return widths, changes


def value_at(points, time):
    value = 0
    for at, changed in points:
        if at > time:
            break
        value = changed
    return value


def render(widths, changes, names, start, end, width_px):
    label_px, row_px, pad = 110, 34, 6
    plot_px = width_px - label_px - 10
    height = row_px * len(names) + 40
    scale = plot_px / (end - start)

    def x(time):
        return label_px + (min(max(time, start), end) - start) * scale

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width_px}" height="{height}" '
           f'font-family="monospace" font-size="11">',
           f'<rect width="{width_px}" height="{height}" fill="white"/>']
    for row, name in enumerate(names):
        top = 10 + row * row_px
        low, high = top + row_px - pad, top + pad
        out.append(f'<text x="4" y="{(low + high) / 2 + 4}">{html.escape(name)}</text>')
        points = changes[name]
        inside = [(t, v) for t, v in points if start < t < end]
        steps = [(start, value_at(points, start))] + inside
        if widths[name] == 1:
            path, ticks, level, last_tick = [], [], None, None
            for i, (time, value) in enumerate(steps):
                following = steps[i + 1][0] if i + 1 < len(steps) else end
                y = high if value else low
                if value and (following - time) * scale < 1:
                    # A pulse narrower than a pixel: a tick of its own, one
                    # per pixel at most.
                    if last_tick is None or x(time) - last_tick >= 1:
                        ticks.append(f"M{x(time):.1f},{low}V{high}")
                        last_tick = x(time)
                    y = low
                if level is None:
                    path.append(f"M{x(time):.2f},{y}")
                elif y != level:
                    path.append(f"L{x(time):.2f},{level}L{x(time):.2f},{y}")
                level = y
            path.append(f"L{x(end):.2f},{level}")
            if ticks:
                out.append(f'<path d="{"".join(ticks)}" stroke="#c03030" stroke-width="0.6"/>')
            out.append(f'<path d="{"".join(path)}" fill="none" stroke="#1060b0" stroke-width="1.2"/>')
        else:
            top_value = max([v for _, v in steps] + [1])
            path = []
            for i, (time, value) in enumerate(steps):
                following = steps[i + 1][0] if i + 1 < len(steps) else end
                y = low - (low - high) * value / top_value
                path.append(f"{'M' if i == 0 else 'L'}{x(time):.2f},{y:.1f}L{x(following):.2f},{y:.1f}")
                if (following - time) * scale > 14:
                    out.append(f'<text x="{x(time) + 2:.1f}" y="{y - 2:.1f}" fill="#206020">{value}</text>')
            out.append(f'<path d="{"".join(path)}" fill="none" stroke="#208040" stroke-width="1.2"/>')
    axis = 10 + row_px * len(names)
    out.append(f'<line x1="{label_px}" y1="{axis}" x2="{label_px + plot_px}" y2="{axis}" stroke="black"/>')
    for i in range(6):
        time = start + (end - start) * i / 5
        out.append(f'<line x1="{x(time):.1f}" y1="{axis}" x2="{x(time):.1f}" y2="{axis + 4}" stroke="black"/>')
        out.append(f'<text x="{x(time) - 20:.1f}" y="{axis + 16}">{time / 1000:.1f} us</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("vcd")
    parser.add_argument("--from", dest="start", type=int, required=True)
    parser.add_argument("--to", dest="end", type=int, required=True)
    parser.add_argument("--signals", required=True, help="comma-separated scope.name list")
    parser.add_argument("--width", type=int, default=900)
    parser.add_argument("-o", "--output", required=True)
    arguments = parser.parse_args()
    if arguments.end <= arguments.start:
        sys.exit("vcd-window-svg: --to must lie after --from")
    names = arguments.signals.split(",")
    widths, changes = read_vcd(arguments.vcd, names)
    with open(arguments.output, "w") as out:
        out.write(render(widths, changes, names, arguments.start, arguments.end, arguments.width))


if __name__ == "__main__":
    main()
