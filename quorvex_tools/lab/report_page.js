// Draws the lab's page from the figures in #lab-data with ECharts (inlined
// before this script). window.labReport says how many charts were made and
// how many have finished drawing.
'use strict';

(function () {
    const data = JSON.parse(document.getElementById('lab-data').textContent);
    const page = document.getElementById('lab-page');
    const OUTCOMES = data.outcomes;  // the engine's outcomes, then the drivers' own
    const [WON, LOST, TIED, TABLE_LIMIT] = OUTCOMES;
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

    function chart(options) {
        const box = el('div', { class: 'chart' });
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

    function outcomeTable(outcomes) {
        const table = el('table');
        const head = el('tr');
        ['outcome', 'runs', 'share', '95% interval'].forEach((t) => head.appendChild(el('th', {}, t)));
        table.appendChild(head);
        Object.entries(outcomes).forEach(([name, o]) => {
            const row = el('tr');
            [name, String(o.runs), pct(o.share), '[' + pct(o.low) + ', ' + pct(o.high) + ']']
                .forEach((t) => row.appendChild(el('td', {}, t)));
            table.appendChild(row);
        });
        page.appendChild(table);
    }

    const gainText = (g) => 'mean ' + money(g.mean) + ', median ' + money(g.median) + ', 5th pct ' + money(g.p5)
        + ', 95th pct ' + money(g.p95) + ', worst ' + money(g.worst) + ', best ' + money(g.best);

    function summaryTable(c) {
        const s = c.summary;
        page.appendChild(el('p', {}, c.settings + '; ' + s.runs + ' runs'
            + (s.runs ? ', seeds ' + s.first_seed + '..' + s.last_seed : '')
            + (data.interrupted ? ' (interrupted: the runs finished)' : '')));
        const lines = [];
        if (!s.ended) {
            page.appendChild(el('p', { class: 'verdict' }, 'no run finished: ' + (s.runs
                ? 'every one of the ' + s.runs + ' ended with an error' : 'the batch was stopped before the first one ended')));
        } else {
            if (c.both) {
                page.appendChild(el('p', {}, 'by the engine\'s balance:'));
            }
            outcomeTable(s.outcomes);
            if (c.both) {
                page.appendChild(el('p', {}, 'by the money the table\'s ledger left (the balances parted in '
                    + s.parted.runs + ' run(s)):'));
                outcomeTable(s.table.outcomes);
            }
            lines.push('final gain: ' + gainText(s.final_gain));
            if (c.both) {
                lines.push('the table\'s gain: ' + gainText(s.table.final_gain));
            }
            lines.push('spins per run: mean ' + s.spins.mean + ', median ' + s.spins.median + ', longest '
                + s.spins.longest);
            if (s.staked) {
                lines.push('staked per run: mean ' + money(s.staked.per_run_mean) + ', ' + money(s.staked.total)
                    + ' in all');
            }
            if (c.kept) {
                lines.push('the wheel kept ' + c.kept.join('; '));
            }
            lines.push('largest stake ' + money(s.largest_stake) + '; deepest drawdown ' + money(s.deepest_drawdown)
                + ' below the start');
            lines.push('balances: ' + c.parted.join('; '));
        }
        lines.push('runs that ended with an error: ' + s.errors.runs
            + (s.errors.runs ? ' (the first, seed ' + s.errors.first_seed + ': ' + s.errors.first + ')' : ''));
        lines.push('sizing model: ' + c.model + ' (' + data.model_label + ')');
        lines.forEach((t) => page.appendChild(el('p', {}, t)));
    }

    // A row's difference from the top row with its interval: points of
    // the chance of "Won", or money of the mean gain.
    function difference(rank) {
        const signed = rank.by === 'won' ? (x) => (x >= 0 ? '+' : '') + pct(x)
            : (x) => (x >= 0 ? '+' : '') + money(x);
        return signed(rank.diff) + ' [' + signed(rank.low) + ', ' + signed(rank.high) + ']';
    }

    function sweepTable() {
        const ranked = data.ranking !== null;
        const raced = ranked && data.ranking.raced;
        const both = data.combinations.some((c) => c.both);
        const table = el('table');
        const head = el('tr');
        const headings = ['combination'].concat(ranked ? ['tie'] : [], [WON, '95% interval', LOST, TIED,
            TABLE_LIMIT, 'mean gain'], both ? ['table ' + WON, 'table gain'] : [], ['kept', 'errors', 'model'],
        ranked ? ['vs top, 95% interval'] : [], raced ? ['runs', 'dropped'] : []);
        headings.forEach((t) => head.appendChild(el('th', {}, t)));
        table.appendChild(head);
        data.combinations.forEach((c, i) => {
            const s = c.summary;
            const o = s.outcomes;
            const row = el('tr', i === 0 ? { class: 'best' } : (c.risk.tied ? { class: 'tied' } : {}));
            const m = s.model;
            const lpu = s.loss_per_unit;
            const cells = [c.label].concat(ranked ? [c.risk.tied ? data.tie_mark : ''] : [],
                [pct(o[WON].share), '[' + pct(o[WON].low) + ', ' + pct(o[WON].high) + ']', pct(o[LOST].share),
                    pct(o[TIED].share), pct(o[TABLE_LIMIT].share), money(s.final_gain ? s.final_gain.mean : null)],
                both ? [pct(s.table.outcomes[WON].share), money(s.table.final_gain ? s.table.final_gain.mean : null)] : [],
                [lpu ? pct(lpu.value) + (lpu.verdict === 'fault' ? '!' : '') : '-', String(s.errors.runs),
                    m && m.chance !== undefined ? pct(m.chance) : '-'],
                ranked ? [i === 0 ? 'top' : difference(s.rank)] : [],
                raced ? [String(s.race.runs), s.race.dropped_in_round === null ? '-' : 'round ' + s.race.dropped_in_round] : []);
            cells.forEach((t) => row.appendChild(el('td', {}, t)));
            table.appendChild(row);
        });
        page.appendChild(table);
        if (ranked) {
            data.ranking.verdict.forEach((t) => page.appendChild(el('p', { class: 'verdict' }, t)));
            page.appendChild(el('p', { class: 'note' }, 'Ranked by ' + data.ranking.by + '. vs top: the difference '
                + 'from the top row, paired on the shared seeds; ' + data.tie_mark + ': not distinguishable from the '
                + 'top row (the interval includes 0).' + (raced ? ' dropped: the round after which the row stopped '
                + 'being played (' + data.ranking.rounds + ' rounds), worse than the top row with 95% confidence '
                + 'corrected for the rows compared.' : '')));
        }
    }

    // The risk chart: one point per row, the chance of "Won" up, a gain
    // across (the mean, or the 5th percentile), each with its 95% interval
    // as error bars both ways; the top row and the rows tied with it marked.
    function riskChart(kind, title) {
        const groups = [
            { name: 'top row', symbol: 'diamond', size: 16, colour: '#1b5e20', rows: (c) => c.risk.top },
            { name: 'not distinguishable from the top row', symbol: 'triangle', size: 14, colour: '#ef6c00',
                rows: (c) => !c.risk.top && c.risk.tied },
            { name: 'other rows', symbol: 'circle', size: 10, colour: '#1565c0', rows: (c) => !c.risk.top && !c.risk.tied },
        ];
        const placed = data.combinations.filter((c) => c.risk[kind] !== null);
        const point = (c) => ({ value: [c.risk[kind][1], 100 * c.risk.won[1]], name: c.label,
            bars: [c.risk[kind][0], c.risk[kind][2], 100 * c.risk.won[0], 100 * c.risk.won[2]] });
        const xs = placed.flatMap((c) => [c.risk[kind][0], c.risk[kind][2]]);
        const ys = placed.flatMap((c) => [100 * c.risk.won[0], 100 * c.risk.won[2]]);
        const pad = (values) => {
            const low = Math.min(...values);
            const high = Math.max(...values);
            const room = Math.max(0.03 * (high - low), 0.01);
            return roundRange(low - room, high + room);
        };
        const series = [];
        groups.forEach((g) => {
            const points = placed.filter(g.rows).map(point);
            series.push({ name: g.name, type: 'scatter', symbol: g.symbol, symbolSize: g.size, z: 5,
                itemStyle: { color: g.colour }, data: points });
            series.push({ name: g.name, type: 'custom', z: 4, data: points.map((p) => p.value.concat(p.bars)),
                renderItem: (params, api) => {
                    const style = { stroke: g.colour, lineWidth: 1.2 };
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
        window.labReport.risk.push({ kind, points: placed.length,
            tied: placed.filter((c) => !c.risk.top && c.risk.tied).length,
            top: placed.filter((c) => c.risk.top).length });
        const currency = best.currency;
        chart({
            legend: { top: 0, data: groups.map((g) => g.name) },
            tooltip: { trigger: 'item', formatter: (p) => (p.seriesType === 'scatter' ? p.name + ': ' + title + ' '
                + money(p.value[0]) + ' [' + money(p.data.bars[0]) + ', ' + money(p.data.bars[1]) + '], ' + WON + ' '
                + p.value[1].toFixed(2) + '% [' + p.data.bars[2].toFixed(2) + '%, ' + p.data.bars[3].toFixed(2) + '%]' : '') },
            grid: { left: 80, right: 40, bottom: 60, top: 50 },
            xAxis: axis(title + ' (' + currency + ')', Object.assign({ type: 'value', scale: true }, pad(xs))),
            yAxis: axis('chance of "' + WON + '" (%)', Object.assign({ type: 'value', scale: true, nameGap: 50 }, pad(ys))),
            series,
        });
    }

    // The heat map (its grid worked out by the lab, each axis in its
    // values' natural order): the first swept setting across, the others down.
    function heatMap() {
        const h = data.heat_map;
        const shares = h.cells.map((cell) => cell[2]);
        const low = Math.max(0, Math.floor(Math.min(...shares) / 10) * 10);
        const high = Math.max(low + 10, Math.min(100, Math.ceil(Math.max(...shares) / 10) * 10));
        chart({
            tooltip: { formatter: (p) => h.across + ' ' + p.value[0] + ', ' + p.value[1] + ': '
                + p.value[2].toFixed(2) + '% ' + WON },
            grid: { left: 200, right: 110, bottom: 60 },
            xAxis: axis(h.across, { type: 'category', data: h.xs }),
            yAxis: { type: 'category', data: h.ys, name: h.down || '' },
            // the colours span the shares found, on tens, so that near rows still differ
            visualMap: { min: low, max: high, calculable: false, orient: 'vertical', right: 10, top: 'middle',
                text: [high + '% ' + WON, low + '% ' + WON], inRange: { color: ['#c62828', '#fff59d', '#2e7d32'] } },
            series: [{ type: 'heatmap', data: h.cells,
                label: { show: true, formatter: (p) => p.value[2].toFixed(1) + '%' } }],
        });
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
    if (data.swept.length) {
        section('Chance of "' + WON + '" per combination', 'Every combination played the same seeds; '
            + (data.ranking ? 'in the order of their rank. ' : 'best first. ')
            + 'kept: what the wheel kept of every unit staked (its edge is ' + data.edge.pockets + ', '
            + data.edge.percent + '). '
            + 'model: the sizing model\'s chance of the goal, ' + data.model_label + '.');
        sweepTable();
        heatMap();
        section('Risk: the chance of "' + WON + '" against the gain', 'One point per combination, with the 95% intervals '
            + 'of both figures; a high chance of a small win is paid for with a small chance of a large loss.');
        riskChart('mean', 'mean final gain');
        riskChart('p5', '5th-percentile final gain');
        section('The top combination: ' + best.label);
    } else {
        section('Summary');
    }
    summaryTable(best);
    if (best.summary.ended) {
        section('Balance paths', 'The balance after each spin the engine staked on: the median, the 25th-75th and 5th-95th '
            + 'percentile bands of all runs (a run that ended keeps its final balance) and a sample of runs, '
            + 'coloured by outcome, against the goal and the loss floor.');
        balancePaths(best);
        section('Final gains', 'How many runs ended with each gain (the final balance less the start).');
        gains(best);
        section('Outcome shares', 'The share of each outcome with its 95% Wilson interval.');
        shares(best);
    }
}());
