// Draws the lab's page from the figures in #lab-data with ECharts (inlined
// before this script). window.labReport says how many charts were made and
// how many have finished drawing.
'use strict';

(function () {
    const data = JSON.parse(document.getElementById('lab-data').textContent);
    const page = document.getElementById('lab-page');
    const OUTCOMES = data.outcomes;  // the engine's outcomes, then the drivers' own
    const [WON, LOST] = OUTCOMES;
    const PALETTE = ['#2e7d32', '#c62828', '#757575', '#ef6c00', '#6a1b9a'];
    const COLOURS = Object.fromEntries(OUTCOMES.map((name, i) => [name, PALETTE[i % PALETTE.length]]));
    // risk: per risk chart, how many rows it placed and how many of them it
    // marked as tied with the top row (for the page's test)
    window.labReport = { charts: 0, finished: 0, risk: [] };

    function el(tag, attrs, text) {
        const node = document.createElement(tag);
        Object.entries(attrs || {}).forEach(([k, v]) => node.setAttribute(k, v));
        if (text !== undefined) {
            node.textContent = text;
        }
        return node;
    }

    function section(title, note) {
        page.appendChild(el('h2', {}, title));
        if (note) {
            page.appendChild(el('p', { class: 'note' }, note));
        }
    }

    function chart(options, height) {
        const box = el('div', { class: 'chart' });
        if (height) {
            box.style.height = height + 'px';
        }
        page.appendChild(box);
        const instance = echarts.init(box, null, { renderer: 'canvas' });
        window.labReport.charts += 1;
        instance.on('finished', function once() {
            instance.off('finished', once);
            window.labReport.finished += 1;
        });
        instance.setOption(Object.assign({ animation: false }, options));
        window.addEventListener('resize', () => instance.resize());
        return instance;
    }

    const pct = (x) => (100 * x).toFixed(2) + '%';
    const money = (x) => (x === null || x === undefined ? '-' : Number(x).toFixed(2));
    const axis = (name, extra) => Object.assign({ name, nameLocation: 'middle', nameGap: 32 }, extra || {});

    // A table of headings and rows of cell texts, as the lab made them.
    function cellTable(headings, rows, attrs) {
        const table = el('table', attrs || {});
        const head = el('tr');
        headings.forEach((t) => head.appendChild(el('th', {}, t)));
        table.appendChild(head);
        rows.forEach((cells) => {
            const row = el('tr');
            cells.forEach((t) => row.appendChild(el('td', {}, t)));
            table.appendChild(row);
        });
        return table;
    }

    function answerList(lines) {
        const list = el('ul', { class: 'answer' });
        lines.forEach((t) => list.appendChild(el('li', {}, t)));
        page.appendChild(list);
    }

    // One combination's summary, worded by the lab as the terminal words it.
    function summaryTable(c) {
        const r = c.report;
        r.head.forEach((t, k) => page.appendChild(el('p', {}, t
            + (k === 0 && data.interrupted ? ' (interrupted: the runs finished)' : ''))));
        if (r.answer.length) {
            answerList(r.answer);
        }
        r.tables.forEach((t) => {
            if (t.title) {
                page.appendChild(el('p', {}, t.title + ':'));
            }
            page.appendChild(cellTable(data.outcome_columns, t.rows));
        });
        const figures = el('table', { class: 'figures' });
        r.figures.forEach(([name, lines]) => {
            const row = el('tr');
            row.append(el('th', {}, name), el('td', {}, lines.join(' ')));
            figures.appendChild(row);
        });
        page.appendChild(figures);
    }

    // With --confirm: the rows replayed on fresh seeds, their figures there
    // beside the study's: the figures to expect.
    function confirmTable(confirm) {
        page.appendChild(el('p', {}, confirm.title));
        if (confirm.tied) {
            // the first row is the top one; the rest were chosen by the study too
            page.appendChild(el('p', {}, confirm.tied + ': every row after the first'));
        }
        const box = el('div', { class: 'table-box' });
        box.appendChild(cellTable(confirm.columns, confirm.rows, { id: 'confirm-table' }));
        page.appendChild(box);
    }

    // The sweep table, its columns as the lab made them (the terminal's
    // own): a line per row in the rank's order, sorted by any column (a
    // click on its heading; again to reverse) and filtered by the parts of
    // the combination ("window 4, goal 10") or to the rows the answer
    // names. It scrolls inside a box of its own, its headings held.
    function sweepTable() {
        const ranked = data.ranking !== null;
        const frontier = data.combinations.some((c) => c.risk.frontier);
        const columns = data.table.columns;

        const controls = el('div', { class: 'controls' });
        const filter = el('input', { type: 'search', id: 'row-filter', size: '40',
            placeholder: 'filter: parts of the combination, e.g. ' + (data.combinations[0].label.split(', ')[0]) });
        const only = el('select', { id: 'row-subset' });
        [['all', 'every row'], ['marked', 'the top row and the rows tied with it']]
            .concat(frontier ? [['frontier', 'the frontier']] : [])
            .forEach(([value, text]) => only.appendChild(el('option', { value }, text)));
        const count = el('span', { id: 'row-count', class: 'note' });
        controls.append(el('label', {}, 'show '), only, ' ', filter, ' ', count);
        page.appendChild(controls);

        const box = el('div', { class: 'table-box' });
        const table = el('table', { id: 'sweep-table' });
        const head = el('tr');
        const cells = columns.map(({ heading, align }, k) => {
            const th = el('th', { 'data-column': String(k), title: 'sort by ' + heading,
                class: align === '<' ? 'left' : 'right' }, heading);
            head.appendChild(th);
            return th;
        });
        const thead = el('thead');
        thead.appendChild(head);
        const body = el('tbody');
        table.append(thead, body);
        const lines = data.combinations.map((c, i) => {
            const row = el('tr', i === 0 ? { class: 'best' } : (c.risk.tied ? { class: 'tied' } : {}));
            data.table.rows[i].cells.forEach((text, k) => row.appendChild(el('td',
                { class: columns[k].align === '<' ? 'left' : 'right' }, text)));
            body.appendChild(row);
            return { c, i, row, keys: data.table.rows[i].keys };
        });
        box.appendChild(table);
        page.appendChild(box);

        // the comma-separated parts of the filter, each to be found in the
        // combination's label, a number not as a piece of a longer one
        const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        function show() {
            const parts = filter.value.split(',').map((p) => p.trim()).filter((p) => p.length)
                .map((p) => new RegExp('(?<![0-9.])' + escape(p) + '(?![0-9])', 'i'));
            let shown = 0;
            lines.forEach((line) => {
                const subset = only.value === 'all' || (only.value === 'marked' ? line.c.risk.top || line.c.risk.tied
                    : line.c.risk.frontier);
                line.row.hidden = !(subset && parts.every((p) => p.test(line.c.label)));
                shown += line.row.hidden ? 0 : 1;
            });
            count.textContent = 'showing ' + shown + ' of ' + lines.length + ' combinations';
        }
        let sorted = { column: null, down: false };
        function sortBy(k) {
            const down = sorted.column === k ? !sorted.down : false;
            sorted = { column: k, down };
            const compare = (a, b) => {
                const x = a.keys[k];
                const y = b.keys[k];
                if (x === null || y === null) {
                    return (x === null) - (y === null);
                }
                const order = typeof x === 'string' ? x.localeCompare(y, 'en', { numeric: true }) : x - y;
                return down ? -order : order;
            };
            lines.slice().sort((a, b) => compare(a, b) || a.i - b.i).forEach((line) => body.appendChild(line.row));
            cells.forEach((th, j) => th.setAttribute('aria-sort', j === k ? (down ? 'descending' : 'ascending') : 'none'));
        }
        cells.forEach((th, k) => th.addEventListener('click', () => sortBy(k)));
        filter.addEventListener('input', show);
        only.addEventListener('change', show);
        show();
        const notes = (ranked ? ['Ranked by ' + data.ranking.by + '.'] : []).concat(data.table.legend,
            ranked && data.ranking.procedure ? ['intervals: ' + data.ranking.procedure] : [],
            ['Click a heading to sort by it.']);
        const legend = el('ul', { class: 'note', id: 'table-legend' });
        notes.forEach((t) => legend.appendChild(el('li', {}, t)));
        page.appendChild(legend);
    }

    // Beyond this many rows the risk charts draw the rows that are neither
    // the top one nor tied with it as a faint cloud, without their intervals;
    // beyond this many tied rows those are drawn without their intervals, and
    // beyond this many rows on the frontier it is not ringed (a line says so).
    const CLOUD = 40;
    const marked = () => data.combinations.filter((c) => !c.risk.top && c.risk.tied).length;
    const frontierRows = () => data.combinations.filter((c) => c.risk.frontier).length;

    // Under the risk section: which marks were left off, and where those rows are.
    function riskNotes() {
        const tied = marked();
        const front = frontierRows();
        if (tied > CLOUD) {
            page.appendChild(el('p', { class: 'note' }, 'The ' + tied + ' rows not distinguishable from the top row '
                + 'are drawn without their intervals, too many to read (the table shows them: show the top row and '
                + 'the rows tied with it).'));
        }
        if (front > CLOUD) {
            page.appendChild(el('p', { class: 'note', id: 'frontier-not-drawn' }, 'The frontier holds ' + front
                + ' of the ' + data.combinations.length + ' rows (none of them is beaten on both figures with '
                + 'confidence): too many to ring; the table shows them (show: the frontier).'));
        }
    }

    // The risk chart: one point per row, the chance of "Won" up, a gain
    // across (the mean, or the 5th percentile), each with its 95% interval
    // as error bars both ways; the top row and the rows tied with it marked,
    // the frontier ringed (and joined, against the mean gain, on which it is
    // defined).
    function riskChart(kind, title) {
        const placed = data.combinations.filter((c) => c.risk[kind] !== null);
        const cloud = placed.length > CLOUD;
        const groups = [
            { name: 'top row', symbol: 'diamond', size: 16, colour: '#1b5e20', z: 7, bars: true, rows: (c) => c.risk.top },
            { name: 'not distinguishable from the top row', symbol: 'triangle', size: cloud ? 10 : 14, colour: '#ef6c00',
                z: 6, bars: marked() <= CLOUD, rows: (c) => !c.risk.top && c.risk.tied },
            { name: 'other rows', symbol: 'circle', size: cloud ? 5 : 10, colour: '#1565c0', z: 3, bars: !cloud,
                opacity: cloud ? 0.25 : 1, rows: (c) => !c.risk.top && !c.risk.tied },
        ];
        const point = (c) => ({ value: [c.risk[kind][1], 100 * c.risk.won[1]], name: c.label,
            bars: [c.risk[kind][0], c.risk[kind][2], 100 * c.risk.won[0], 100 * c.risk.won[2]] });
        const xs = placed.flatMap((c) => [c.risk[kind][0], c.risk[kind][2]]);
        const ys = placed.flatMap((c) => [100 * c.risk.won[0], 100 * c.risk.won[2]]);
        const pad = (values, least, most) => {
            const low = Math.min(...values);
            const high = Math.max(...values);
            const room = Math.max(0.03 * (high - low), 0.01);
            const range = roundRange(low - room, high + room);
            // a share stays within 0% to 100%
            return Object.assign(range, { min: Math.max(range.min, least), max: Math.min(range.max, most) });
        };
        const series = [];
        groups.forEach((g) => {
            const points = placed.filter(g.rows).map(point);
            series.push({ name: g.name, type: 'scatter', symbol: g.symbol, symbolSize: g.size, z: g.z,
                itemStyle: { color: g.colour, opacity: g.opacity || 1 }, data: points });
            if (!g.bars) {
                return;
            }
            series.push({ name: g.name, type: 'custom', z: g.z - 1, data: points.map((p) => p.value.concat(p.bars)),
                renderItem: (params, api) => {
                    const style = { stroke: g.colour, lineWidth: cloud ? 0.8 : 1.2 };
                    const at = api.coord([api.value(0), api.value(1)]);
                    const left = api.coord([api.value(2), api.value(1)]);
                    const right = api.coord([api.value(3), api.value(1)]);
                    const down = api.coord([api.value(0), api.value(4)]);
                    const up = api.coord([api.value(0), api.value(5)]);
                    const cap = 4;
                    return { type: 'group', children: [
                        { type: 'line', shape: { x1: left[0], y1: at[1], x2: right[0], y2: at[1] }, style },
                        { type: 'line', shape: { x1: left[0], y1: at[1] - cap, x2: left[0], y2: at[1] + cap }, style },
                        { type: 'line', shape: { x1: right[0], y1: at[1] - cap, x2: right[0], y2: at[1] + cap }, style },
                        { type: 'line', shape: { x1: at[0], y1: down[1], x2: at[0], y2: up[1] }, style },
                        { type: 'line', shape: { x1: at[0] - cap, y1: down[1], x2: at[0] + cap, y2: down[1] }, style },
                        { type: 'line', shape: { x1: at[0] - cap, y1: up[1], x2: at[0] + cap, y2: up[1] }, style }] };
                } });
        });
        const onFrontier = frontierRows() > CLOUD ? []
            : placed.filter((c) => c.risk.frontier).map(point).sort((a, b) => a.value[0] - b.value[0]);
        const FRONTIER = 'frontier: no other row beats it on both the chance of "' + WON + '" and the mean gain';
        if (onFrontier.length) {
            series.push({ name: FRONTIER, type: 'line', data: onFrontier, z: 8, symbol: 'emptyCircle', symbolSize: 18,
                itemStyle: { color: '#6a1b9a' }, lineStyle: { color: '#6a1b9a', width: 1.5, type: 'dashed',
                    opacity: kind === 'mean' ? 0.8 : 0 } });
        }
        window.labReport.risk.push({ kind, points: placed.length,
            tied: placed.filter((c) => !c.risk.top && c.risk.tied).length,
            top: placed.filter((c) => c.risk.top).length, frontier: onFrontier.length, cloud,
            bars: groups.filter((g) => g.bars).map((g) => g.name) });
        const currency = best.currency;
        chart({
            legend: { top: 0, data: groups.map((g) => g.name).concat(onFrontier.length ? [FRONTIER] : []) },
            tooltip: { trigger: 'item', formatter: (p) => (p.seriesType === 'scatter' || p.seriesType === 'line'
                ? p.name + ': ' + title + ' ' + money(p.value[0]) + ' [' + money(p.data.bars[0]) + ', '
                + money(p.data.bars[1]) + '], ' + WON + ' ' + p.value[1].toFixed(2) + '% [' + p.data.bars[2].toFixed(2) + '%, '
                + p.data.bars[3].toFixed(2) + '%]' + (p.seriesType === 'line' ? ' (on the frontier)' : '') : '') },
            grid: { left: 80, right: 40, bottom: 60, top: onFrontier.length ? 70 : 50 },
            xAxis: axis(title + ' (' + currency + ')', Object.assign({ type: 'value', scale: true },
                pad(xs, -Infinity, Infinity))),
            yAxis: axis('chance of "' + WON + '" (%)', Object.assign({ type: 'value', scale: true, nameGap: 50 }, pad(ys, 0, 100))),
            series,
        });
    }

    // The heat map (its grid worked out by the lab, each axis in its
    // values' natural order): the first swept setting across, the others
    // down; or small maps of two settings, one per value of the others,
    // coloured only (a cell's figure in its tooltip); or a line saying why
    // there is none.
    function heatMap() {
        const h = data.heat_map;
        if (h.layout === 'none') {
            page.appendChild(el('p', { class: 'note', id: 'heat-map-none' }, h.why));
            return;
        }
        const cells = h.layout === 'small' ? h.maps.flatMap((m) => m.cells) : h.cells;
        const shares = cells.map((cell) => cell[2]);
        const low = Math.max(0, Math.floor(Math.min(...shares) / 10) * 10);
        const high = Math.max(low + 10, Math.min(100, Math.ceil(Math.max(...shares) / 10) * 10));
        // the colours span the shares found, on tens, so that near rows still differ
        const visualMap = { min: low, max: high, calculable: false, orient: 'vertical', right: 10, top: 'middle',
            text: [high + '% ' + WON, low + '% ' + WON], inRange: { color: ['#c62828', '#fff59d', '#2e7d32'] } };
        if (h.layout !== 'small') {
            chart({
                tooltip: { formatter: (p) => h.across + ' ' + p.value[0] + ', ' + p.value[1] + ': '
                    + p.value[2].toFixed(2) + '% ' + WON },
                grid: { left: 200, right: 110, bottom: 60 },
                xAxis: axis(h.across, { type: 'category', data: h.xs }),
                yAxis: { type: 'category', data: h.ys, name: h.down || '' },
                visualMap,
                series: [{ type: 'heatmap', data: h.cells,
                    label: { show: true, formatter: (p) => p.value[2].toFixed(1) + '%' } }],
            });
            return;
        }
        page.appendChild(el('p', { class: 'note' }, 'One small map of ' + h.across + ' by ' + h.down + ' for each '
            + 'combination of the other settings: too many cells for one map to be read. Hover a cell for its figure.'));
        const across = Math.min(h.maps.length, 4);
        const down = Math.ceil(h.maps.length / across);
        const cellHeight = 18;
        const mapHeight = Math.max(3, h.ys.length) * cellHeight;
        const rowHeight = mapHeight + 62;
        const width = 84 / across;         // per cent of the chart's width, from 6% to 90%
        const place = (k) => ({ left: (6 + width * (k % across) + 1.5) + '%', width: (width - 3) + '%',
            top: 30 + rowHeight * Math.floor(k / across), height: mapHeight });
        chart({
            title: h.maps.map((m, k) => ({ text: m.title, left: place(k).left, top: place(k).top - 22,
                textStyle: { fontSize: 11, fontWeight: 'normal' } })),
            tooltip: { formatter: (p) => h.maps[p.seriesIndex].title + ', ' + h.across + ' ' + p.value[0] + ', '
                + h.down + ' ' + p.value[1] + ': ' + p.value[2].toFixed(2) + '% ' + WON },
            grid: h.maps.map((m, k) => place(k)),
            xAxis: h.maps.map((m, k) => ({ gridIndex: k, type: 'category', data: h.xs, name: h.across,
                nameLocation: 'middle', nameGap: 22, axisLabel: { fontSize: 10, interval: 0 } })),
            yAxis: h.maps.map((m, k) => ({ gridIndex: k, type: 'category', data: h.ys,
                name: k % across === 0 ? h.down : '', nameLocation: 'middle', nameGap: 30, nameRotate: 90,
                axisLabel: { fontSize: 10, show: k % across === 0 } })),
            visualMap: Object.assign(visualMap, { seriesIndex: h.maps.map((m, k) => k) }),
            series: h.maps.map((m, k) => ({ type: 'heatmap', xAxisIndex: k, yAxisIndex: k, data: m.cells })),
        }, 30 + rowHeight * down);
    }

    // An axis range on round numbers that holds low..high, in about 8 steps
    // of 1, 2 or 5 times a power of ten.
    function roundRange(low, high) {
        const raw = Math.max((high - low) / 8, 0.01);
        const power = Math.pow(10, Math.floor(Math.log10(raw)));
        const interval = [1, 2, 5, 10].map((f) => f * power).find((step) => step >= raw);
        return { min: Math.floor(low / interval) * interval, max: Math.ceil(high / interval) * interval, interval };
    }

    function balancePaths(c) {
        const bands = c.bands;
        const xs = (bands['0.5'] || []).map((_, k) => k);
        const diff = (hi, lo) => bands[hi].map((v, k) => +(v - bands[lo][k]).toFixed(2));
        const series = [
            { name: '5th pct', type: 'line', data: bands['0.05'], stack: 'outer', symbol: 'none',
                lineStyle: { opacity: 0 } },
            { name: '5th-95th pct', type: 'line', data: diff('0.95', '0.05'), stack: 'outer', symbol: 'none',
                color: 'rgba(33,150,243,0.3)', lineStyle: { opacity: 0 }, areaStyle: { color: 'rgba(33,150,243,0.15)' } },
            { name: '25th pct', type: 'line', data: bands['0.25'], stack: 'inner', symbol: 'none',
                lineStyle: { opacity: 0 } },
            { name: '25th-75th pct', type: 'line', data: diff('0.75', '0.25'), stack: 'inner', symbol: 'none',
                color: 'rgba(33,150,243,0.6)', lineStyle: { opacity: 0 }, areaStyle: { color: 'rgba(33,150,243,0.3)' } },
            { name: 'median', type: 'line', data: bands['0.5'], symbol: 'none', color: '#0d47a1', lineStyle: { width: 2, color: '#0d47a1' },
                markLine: { symbol: 'none', label: { formatter: '{b}: {c}' }, data: [
                    { name: 'goal', yAxis: c.goal_level, lineStyle: { color: COLOURS[WON], type: 'dashed' } },
                    { name: 'loss floor', yAxis: c.loss_floor, lineStyle: { color: COLOURS[LOST], type: 'dashed' } },
                    { name: 'start', yAxis: c.start, lineStyle: { color: '#999', type: 'dotted' } }] } },
        ];
        c.paths.forEach((p) => series.push({ name: 'sample runs', type: 'line', symbol: 'none', color: '#888',
            data: p.balances,
            lineStyle: { width: 1, color: COLOURS[p.outcome] || '#555', opacity: 0.5 } }));
        const values = [c.goal_level, c.loss_floor].concat(bands['0.05'] || [], bands['0.95'] || []);
        c.paths.forEach((p) => values.push(...p.balances));
        const every = Math.max(1, Math.round(roundRange(0, Math.max(1, xs.length - 1)).interval));
        const onTick = (index) => index % every === 0;
        const low = Math.min(...values);
        const high = Math.max(...values);
        chart({
            legend: { top: 0, data: ['median', '25th-75th pct', '5th-95th pct', 'sample runs'] },
            tooltip: { trigger: 'axis' },
            grid: { left: 70, right: 110, bottom: 60 },
            // ticks on round spin counts (every 1, 2, 5, 10, 20, ... spins)
            xAxis: axis('spins the engine staked on', { type: 'category', data: xs, boundaryGap: false,
                axisLabel: { interval: onTick }, axisTick: { interval: onTick } }),
            // a little room beyond the extremes, so that the goal and the loss
            // floor never lie on the frame
            yAxis: axis('balance (' + c.currency + ')', Object.assign({ type: 'value', nameGap: 50 },
                roundRange(low - 0.03 * (high - low), high + 0.03 * (high - low)))),
            series,
        });
    }

    function gains(c) {
        const h = c.histogram;
        // as many decimals as the bin width has: 5 gives -50, 0.5 gives -2.5
        const places = (String(h.step).split('.')[1] || '').length;
        chart({
            tooltip: { trigger: 'axis', formatter: (items) => items.map((p) => {
                const from = h.edges[p.dataIndex];
                return p.value + ' run(s) from ' + from.toFixed(places) + ' up to '
                    + (from + h.step).toFixed(places);
            }).join('<br>') },
            grid: { left: 70, right: 30, bottom: 60 },
            // each bar holds the gains from its label up to the next one
            xAxis: axis('final gain (' + c.currency + '), from each label up to the next', { type: 'category',
                data: h.edges.map((e) => e.toFixed(places)) }),
            yAxis: axis('runs', { type: 'value', minInterval: 1, nameGap: 45 }),
            series: [{ type: 'bar', data: h.counts, barCategoryGap: '5%', itemStyle: { color: '#1565c0' } }],
        });
    }

    function shares(c) {
        const o = c.summary.outcomes;
        const names = OUTCOMES.filter((n) => o[n]);
        chart({
            tooltip: {},
            grid: { left: 70, right: 30, bottom: 80 },
            // the share and its interval under each bar, clear of the interval's whiskers
            xAxis: axis('outcome', { type: 'category', data: names, nameGap: 58,
                axisLabel: { interval: 0, lineHeight: 16, formatter: (name) => name + '\n' + pct(o[name].share)
                    + '  [' + pct(o[name].low) + ', ' + pct(o[name].high) + ']' } }),
            yAxis: axis('share of the runs (%)', { type: 'value', min: 0, max: 100, interval: 10, nameGap: 45 }),
            series: [
                { type: 'bar', data: names.map((n) => ({ value: +(100 * o[n].share).toFixed(2),
                    itemStyle: { color: COLOURS[n] } })) },
                { type: 'custom', name: '95% interval', data: names.map((n, i) => [i, 100 * o[n].low, 100 * o[n].high]),
                    renderItem: (params, api) => {
                        const low = api.coord([api.value(0), api.value(1)]);
                        const high = api.coord([api.value(0), api.value(2)]);
                        const half = api.size([1, 0])[0] * 0.12;
                        const style = { stroke: '#000', lineWidth: 1.5 };
                        return { type: 'group', children: [
                            { type: 'line', shape: { x1: low[0], y1: low[1], x2: high[0], y2: high[1] }, style },
                            { type: 'line', shape: { x1: low[0] - half, y1: low[1], x2: low[0] + half, y2: low[1] }, style },
                            { type: 'line', shape: { x1: high[0] - half, y1: high[1], x2: high[0] + half, y2: high[1] }, style }] };
                    }, z: 10 },
            ],
        });
    }

    const best = data.combinations[0];
    if (data.ranking) {
        answerList(data.ranking.answer);
        data.ranking.faults.forEach((t) => page.appendChild(el('p', { class: 'fault' }, t)));
        if (data.ranking.confirm) {
            confirmTable(data.ranking.confirm);
        }
    }
    if (data.swept.length) {
        section('Chance of "' + WON + '" per combination', 'Every combination played the same seeds; '
            + (data.ranking ? 'in the order of their rank.' : 'best first.'));
        sweepTable();
        heatMap();
        section('Risk: the chance of "' + WON + '" against the gain', 'One point per combination, with the 95% intervals '
            + 'of both figures.');
        riskNotes();
        riskChart('mean', 'mean final gain');
        riskChart('p5', '5th-percentile final gain');
        section('The top combination: ' + best.label);
    } else {
        section('Summary');
    }
    summaryTable(best);
    if (best.summary.ended) {
        const ended = best.summary.ended;
        const of = (n) => (n === ended ? 'all ' + n + ' runs' : 'the first ' + n + ' of the ' + ended
            + ' runs that ended (the runs kept for the page)');
        section('Balance paths', 'The balance after each spin the engine staked on: the median, the 25th-75th and 5th-95th '
            + 'percentile bands of ' + of(best.bands_runs) + ' (a run that ended keeps its final balance) and a '
            + 'sample of ' + best.paths.length + ' of them, coloured by outcome, against the goal and the loss floor.');
        balancePaths(best);
        section('Final gains', 'How many of ' + of(best.histogram.runs) + ' ended with each gain (the final balance '
            + 'less the start).');
        gains(best);
        section('Outcome shares', 'The share of each outcome with its 95% Wilson interval.');
        shares(best);
    }
}());
