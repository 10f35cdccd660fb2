// Opens the lab's report pages (one batch, and a sweep) in headless
// Chromium with every network request refused: the page must be whole by
// itself, draw every chart and raise no error.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launchChromium, pageWithErrors } = require('./chromium');
const { sourceDir, moduleDir, python } = require('./project');

let browser;
let folder;

function report(name, flags) {
    return reportAndText(name, flags).file;
}

// The page and what the lab printed beside it (its output is a pipe, so its table has every column).
function reportAndText(name, flags) {
    const file = path.join(folder, name);
    const run = spawnSync(python, ['-m', 'quorvex_tools.lab', '--module-dir', moduleDir,
        '--report', file, '--jobs', '2', ...flags], { encoding: 'utf8', cwd: sourceDir });
    assert.equal(run.status, 0, run.stderr);
    return { file, text: run.stdout };
}

// The headings of the terminal's sweep table: the line after the first blank one.
function terminalHeadings(text) {
    const lines = text.split('\n');
    return lines[lines.indexOf('') + 1].trim().split(/ {2,}/);
}

// The page of a ranked, raced sweep made by hand (ranked_sweep_page.py):
// two rows tied with the top one.
function rankedReport() {
    const file = path.join(folder, 'ranked.html');
    const run = spawnSync(python, [path.join(__dirname, 'ranked_sweep_page.py'), file],
        { encoding: 'utf8', cwd: sourceDir, env: Object.assign({}, process.env, { PYTHONPATH: sourceDir }) });
    assert.equal(run.status, 0, run.stderr);
    return file;
}

// Per series of a risk chart, by its name: the points drawn.
function riskPoints(chart) {
    const out = {};
    chart.filter((s) => s.type === 'scatter').forEach((s) => { out[s.name] = s.points; });
    return out;
}

// Opens the page; returns what the page says it drew, per canvas whether
// anything was painted, and the errors and outside requests seen.
async function open(file) {
    const { page, errors: problems } = await pageWithErrors(browser, { viewport: { width: 1200, height: 900 } });
    await page.route('**/*', (route) => {
        if (route.request().url().startsWith('file:')) {
            return route.continue();
        }
        problems.push('outside request: ' + route.request().url());
        return route.abort();
    });
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.labReport && window.labReport.charts > 0
        && window.labReport.finished === window.labReport.charts, null, { timeout: 20000 });
    const drawn = await page.evaluate(() => ({
        report: window.labReport,
        headings: Array.from(document.querySelectorAll('h2')).map((h) => h.textContent),
        // per chart, the most painted of its canvases (ECharts draws some
        // series on layers of their own)
        canvases: Array.from(document.querySelectorAll('.chart')).map((box) => Math.max(0,
            ...Array.from(box.querySelectorAll('canvas')).map((canvas) => {
                const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
                let painted = 0;
                for (let i = 3; i < data.length; i += 4) {
                    if (data[i] !== 0) {
                        painted += 1;
                    }
                }
                return painted / (data.length / 4);
            }))),
        rows: document.querySelectorAll('table tr').length,
        // per chart, the labels of its horizontal axis
        across: Array.from(document.querySelectorAll('.chart')).map((box) =>
            echarts.getInstanceByDom(box).getOption().xAxis[0].data),
        step: JSON.parse(document.getElementById('lab-data').textContent).combinations[0].histogram.step,
        // per chart, its series: name, type and how many points it holds
        series: Array.from(document.querySelectorAll('.chart')).map((box) =>
            echarts.getInstanceByDom(box).getOption().series.map((s) => ({ name: s.name, type: s.type,
                points: s.data.length }))),
        // per chart, its axes' titles and the round steps of their ticks
        axes: Array.from(document.querySelectorAll('.chart')).map((box) => {
            const option = echarts.getInstanceByDom(box).getOption();
            return { x: option.xAxis[0].name, y: option.yAxis[0].name, xStep: option.xAxis[0].interval,
                yStep: option.yAxis[0].interval };
        }),
        data: JSON.parse(document.getElementById('lab-data').textContent),
        // the sweep table's cells, row by row
        cells: document.getElementById('sweep-table') ? Array.from(document.getElementById('sweep-table')
            .querySelectorAll('tr')).map((tr) => Array.from(tr.children).map((td) => td.textContent)) : [],
        answer: Array.from(document.querySelectorAll('ul.answer li')).map((li) => li.textContent),
        notes: Array.from(document.querySelectorAll('p.note')).map((p) => p.textContent),
        legend: Array.from(document.querySelectorAll('#table-legend li')).map((li) => li.textContent),
        bold: Array.from(document.querySelectorAll('p, li')).filter((p) => getComputedStyle(p).fontWeight >= 600)
            .map((p) => p.textContent),
    }));
    await page.close();
    return { drawn, problems };
}

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv_lab_report_'));
    browser = await launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    fs.rmSync(folder, { recursive: true, force: true });
});

test('the page of one batch draws its three charts offline', async () => {
    const file = report('one.html', ['--runs', '200', '--goal', '20']);
    const { drawn, problems } = await open(file);
    assert.deepEqual(problems, []);
    assert.equal(drawn.report.charts, 3);
    assert.deepEqual(drawn.headings, ['Summary', 'Balance paths', 'Final gains', 'Outcome shares']);
    assert.equal(drawn.canvases.length, 3);
    for (const share of drawn.canvases) {
        assert.ok(share > 0.01, `a chart painted only ${share} of its canvas (${drawn.canvases})`);
    }
    // the histogram's bins are whole amounts here, and so are its labels: -50, not -50.00
    const [, histogram, outcomes] = drawn.across;
    assert.ok(Number.isInteger(drawn.step), `bins of ${drawn.step}`);
    assert.ok(histogram.length > 1);
    for (const label of histogram) {
        assert.match(label, /^-?\d+$/);
    }
    assert.deepEqual(outcomes, ['Won', 'Lost', 'Tied', 'Table Limit']);
    // the answer first, as the summary's data words it, in plain lines
    assert.deepEqual(drawn.answer, drawn.data.combinations[0].report.answer);
    assert.ok(drawn.answer[0].startsWith('expect on fresh seeds: '), drawn.answer[0]);
    assert.deepEqual(drawn.bold, []);
});

// A step of 1, 2 or 5 times a power of ten.
function assertRound(step) {
    const power = Math.pow(10, Math.floor(Math.log10(step)));
    assert.ok([1, 2, 5, 10].some((f) => Math.abs(step - f * power) < 1e-9 * power), `a step of ${step}`);
}

test('the page of a sweep adds the table, the heat map and the risk charts', async () => {
    const { file, text } = reportAndText('sweep.html', ['--runs', '40', '--prog', 'all', '--window', '4,6']);
    const { drawn, problems } = await open(file);
    assert.deepEqual(problems, []);
    assert.equal(drawn.report.charts, 6);
    assert.equal(drawn.canvases.length, 6);
    assert.ok(drawn.headings[0].startsWith('Chance of "Won"'));
    assert.ok(drawn.headings[1].startsWith('Risk'));
    // the table's columns, the terminal's own, and the legend's edge
    assert.deepEqual(drawn.cells[0], terminalHeadings(text));
    const won = drawn.cells[0].indexOf('Won');
    assert.deepEqual(drawn.cells[0].slice(won, won + 5), ['Won', '95% interval', 'Lost', 'Tied', 'Table Limit']);
    assert.ok(drawn.legend.some((line) => line.startsWith('kept: what the wheel kept of every unit staked (its '
        + 'edge is 2.70%: 1 of 37 pockets)')), drawn.legend);
    // the answer first, the terminal's lines, none of them in bold
    assert.deepEqual(drawn.answer, drawn.data.ranking.answer);
    assert.ok(text.includes(drawn.answer.slice(1).join('\n')), text);
    assert.deepEqual(drawn.bold.filter((t) => drawn.answer.includes(t)), []);
    // the two risk charts: one point per combination, the rows tied with the top one as the data says
    const tied = drawn.data.combinations.filter((c) => c.risk.tied && !c.risk.top).length;
    const top = drawn.data.combinations.filter((c) => c.risk.top).length;
    for (const [index, across] of [[1, 'mean final gain (EUR)'], [2, '5th-percentile final gain (EUR)']]) {
        const points = riskPoints(drawn.series[index]);
        assert.equal(Object.values(points).reduce((a, b) => a + b, 0), 8);
        assert.equal(points['not distinguishable from the top row'], tied);
        assert.equal(points['top row'], top);
        assert.deepEqual([drawn.axes[index].x, drawn.axes[index].y], [across, 'chance of "Won" (%)']);
        assertRound(drawn.axes[index].xStep);
        assertRound(drawn.axes[index].yStep);
    }
    // 8 combinations and a header
    assert.equal(drawn.cells.length, 9);
    // the heat map's columns in the progressions' own order, whichever won
    assert.deepEqual(drawn.across[0],
        ['Fibonacci', 'Scaled Progression A', 'Scaled Progression B', 'Scaled Progression C']);
    for (const share of drawn.canvases) {
        assert.ok(share > 0.01, `a chart painted only ${share} of its canvas (${drawn.canvases})`);
    }
});

test('the page table has the columns the terminal has, whichever outcomes the runs had', async () => {
    const cases = [  // flags, a heading the table must have
        [['--runs', '20', '--max-spins', '30', '--goal', '10,20'], 'Spin Limit'],
        [['--runs', '20', '--gate-miss', '0.2', '--window', '3,6'], 'table Won'],
    ];
    for (const [k, [flags, heading]] of cases.entries()) {
        const { file, text } = reportAndText(`columns-${k}.html`, flags);
        const { drawn, problems } = await open(file);
        assert.deepEqual(problems, []);
        assert.deepEqual(drawn.cells[0], terminalHeadings(text));
        assert.ok(drawn.cells[0].includes(heading), drawn.cells[0]);
        // the page's rows, cell by cell, are the terminal's table lines
        const terminal = text.split('\n');
        const at = terminal.indexOf('') + 1;
        for (const [i, cells] of drawn.cells.slice(1).entries()) {
            assert.equal(terminal[at + 1 + i].replace(/ +/g, ' ').trim(), cells.filter((c) => c).join(' '));
        }
    }
});

test('the risk charts mark the rows tied with the top one, and the table says which', async () => {
    const { drawn, problems } = await open(rankedReport());
    assert.deepEqual(problems, []);
    assert.equal(drawn.report.charts, 6);
    for (const share of drawn.canvases) {
        assert.ok(share > 0.01, `a chart painted only ${share} of its canvas (${drawn.canvases})`);
    }
    for (const index of [1, 2]) {
        assert.deepEqual(riskPoints(drawn.series[index]),
            { 'top row': 1, 'not distinguishable from the top row': 2, 'other rows': 1 });
        // an error bar series beside each group of points, holding as many
        const bars = drawn.series[index].filter((s) => s.type === 'custom').map((s) => s.points);
        assert.deepEqual(bars, [1, 2, 1]);
    }
    assert.deepEqual(drawn.report.risk.map((r) => [r.kind, r.points, r.tied, r.top]),
        [['mean', 4, 2, 1], ['p5', 4, 2, 1]]);
    // the table in the rank's order, the tied rows marked, the race's rounds
    const [head, ...rows] = drawn.cells;
    const column = (name) => head.indexOf(name);
    assert.deepEqual(rows.map((r) => r[0]), ['6', '3', '9', '4']);
    assert.deepEqual(rows.map((r) => r[column('tie')]), ['', '=', '=', '']);
    assert.deepEqual(rows.map((r) => r[column('vs top, 95% interval')]),
        ['top', '-5.00% [-12.00%, +2.00%]', '-7.50% [-16.00%, +1.00%]', '-']);
    // the round a row was dropped in, and the comparison that dropped it
    assert.deepEqual(rows.map((r) => r[column('dropped')]),
        ['-', '-', '-', 'round 1: -45.00% [-60.00%, -30.00%] vs window 6']);
    // the answer first: the rows that cannot be told apart and how far from the top one, then fresh seeds
    assert.equal(drawn.answer[0], 'no single pick: 3 rows cannot be told apart (window 6; window 3; window 9): '
        + 'each is -16.00% to +2.00% from the top one\'s 75.00% chance of "Won"');
    assert.deepEqual(drawn.answer, drawn.data.ranking.answer);
    assert.ok(drawn.answer[1].startsWith('on fresh seeds expect less: the best of 4 rows'), drawn.answer);
});

// The page of a made-up ranked sweep of 1 000 rows (wide_sweep_page.py) and
// what it was made from: labels in rank order, the tied, the frontier, the verdicts.
// `flags`: --undecided for one whose rows are all tied and on the frontier.
function wideReport(name = 'wide', flags = []) {
    const file = path.join(folder, name + '.html');
    const told = path.join(folder, name + '.json');
    const run = spawnSync(python, [path.join(__dirname, 'wide_sweep_page.py'), file, told, ...flags],
        { encoding: 'utf8', cwd: sourceDir, env: Object.assign({}, process.env, { PYTHONPATH: sourceDir }) });
    assert.equal(run.status, 0, run.stderr);
    return { file, told: JSON.parse(fs.readFileSync(told, 'utf8')) };
}

// The sweep table's visible rows, as lists of cell texts, and its headings.
async function visibleTable(page) {
    return page.evaluate(() => {
        const table = document.getElementById('sweep-table');
        return { head: Array.from(table.querySelectorAll('th')).map((th) => th.textContent),
            rows: Array.from(table.querySelectorAll('tbody tr')).filter((tr) => !tr.hidden)
                .map((tr) => Array.from(tr.children).map((td) => td.textContent)),
            count: document.getElementById('row-count').textContent };
    });
}

test('the page of a 1 000-row sweep stays short, sorts and filters its table and marks the top row', async () => {
    const { file, told } = wideReport();
    const size = fs.statSync(file).size;
    // the charting library is about 1 MB; 1 000 rows of figures add about as much
    assert.ok(size < 3.5e6, `the page is ${size} bytes`);
    const { page, errors: problems } = await pageWithErrors(browser, { viewport: { width: 1200, height: 900 } });
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.labReport && window.labReport.charts > 0
        && window.labReport.finished === window.labReport.charts, null, { timeout: 30000 });
    const shown = await page.evaluate(() => ({
        height: document.documentElement.scrollHeight,
        report: window.labReport,
        answer: Array.from(document.querySelectorAll('ul.answer li')).map((li) => li.textContent),
        // the answer comes before the first section
        first: document.querySelector('#lab-page').firstElementChild.className,
        heat: echarts.getInstanceByDom(document.querySelectorAll('.chart')[0]).getOption().series.length,
    }));
    assert.ok(shown.height < 8000, `the page is ${shown.height} px tall`);
    assert.equal(shown.first, 'answer');
    assert.deepEqual(shown.answer, told.answer);
    // the long list of ties names the first few and says where the rest are
    assert.match(shown.answer[0], /^no single pick: 41 rows cannot be told apart \(.*; and 40 more: the table below lists them all\)/);
    // the rows replayed on fresh seeds, their figures there beside the study's
    const confirmed = await page.evaluate(() => Array.from(document.querySelectorAll('#confirm-table tr'))
        .map((tr) => Array.from(tr.children).map((td) => td.textContent)));
    assert.deepEqual(confirmed.slice(1).map((r) => [r[0], r[1]]), told.confirm);
    assert.deepEqual(confirmed.slice(1, 4).map((r) => r[3]), ['100.00%', '100.00%', '100.00%']);
    assert.equal(confirmed[0][0], 'confirmed');
    // one small map per progression and loss limit: 4 x 5
    assert.equal(shown.heat, 20);
    assert.deepEqual(shown.report.risk.map((r) => [r.kind, r.points, r.top, r.tied, r.frontier, r.cloud]),
        [['mean', 1000, 1, 40, told.frontier.length, true], ['p5', 1000, 1, 40, told.frontier.length, true]]);

    let table = await visibleTable(page);
    const at = (name) => table.head.indexOf(name);
    assert.deepEqual(table.head.slice(0, 6), ['prog', 'window', 'goal', 'max loss', 'tie', 'frontier']);
    assert.equal(table.rows.length, 1000);
    assert.equal(table.count, 'showing 1000 of 1000 combinations');
    const label = (r) => 'prog ' + r[0] + ', window ' + r[1] + ', goal ' + r[2] + ', max loss ' + r[3];
    assert.deepEqual(table.rows.map(label), told.labels);
    assert.equal(table.rows[0][at('vs top, 95% interval')], 'top');

    // a click on a heading sorts by it, a second click on it reverses, another heading starts ascending;
    // equal ones keep the rank's order
    const numbers = (column) => table.rows.map((r) => parseFloat(r[at(column)]));
    const up = (a, b) => a <= b;
    const down = (a, b) => a >= b;
    const gain = 'mean gain, 95% interval';
    const clicks = [['window', up], ['window', down], ['Won', up], [gain, up], [gain, down]];
    for (const [step, [column, inOrder]] of clicks.entries()) {
        await page.click(`#sweep-table th:nth-child(${at(column) + 1})`);
        table = await visibleTable(page);
        const values = numbers(column);
        assert.ok(values.every((v, i) => i === 0 || inOrder(values[i - 1], v)), `${column} at click ${step + 1}`);
        assert.notDeepEqual(table.rows.map(label), told.labels, `${column} sorted nothing`);
        assert.equal(table.rows.length, 1000);
    }
    // equal windows in the rank's order
    await page.click(`#sweep-table th:nth-child(${at('window') + 1})`);
    table = await visibleTable(page);
    assert.deepEqual(table.rows.map(label).filter((l) => l.includes('window 3,')),
        told.labels.filter((l) => l.includes('window 3,')));

    // the filter: comma-separated parts of the label, a number never a piece of a longer one
    const filters = [['window 1, goal 5', 20, (r) => r[1] === '1' && r[2] === '5'],
        ['scaled progression b, max loss 60', 50, (r) => r[0] === 'Scaled Progression B' && r[3] === '60'],
        ['window 10', 100, (r) => r[1] === '10'], ['goal 7', 0, () => false]];
    for (const [words, count, kept] of filters) {
        await page.fill('#row-filter', words);
        table = await visibleTable(page);
        assert.equal(table.rows.length, count, words);
        assert.ok(table.rows.every(kept), words);
        assert.equal(table.count, `showing ${count} of 1000 combinations`);
    }
    await page.fill('#row-filter', '');
    // the rows the verdicts name
    for (const [subset, labels] of [['marked', [told.labels[0]].concat(told.tied)], ['frontier', told.frontier],
        ['all', told.labels]]) {
        await page.selectOption('#row-subset', subset);
        table = await visibleTable(page);
        assert.deepEqual(table.rows.map(label).sort(), labels.slice().sort(), subset);
    }
    await page.close();
    assert.deepEqual(problems, []);
});

test('a 1 000-row sweep that tells no row apart draws its ties without intervals and says why the frontier is not ringed',
    async () => {
        const { file, told } = wideReport('undecided', ['--undecided']);
        assert.equal(told.tied.length, 999);
        assert.equal(told.frontier.length, 1000);
        const { page, errors: problems } = await pageWithErrors(browser, { viewport: { width: 1200, height: 900 } });
        await page.goto(pathToFileURL(file).href);
        await page.waitForFunction(() => window.labReport && window.labReport.charts > 0
            && window.labReport.finished === window.labReport.charts, null, { timeout: 30000 });
        const shown = await page.evaluate(() => ({
            height: document.documentElement.scrollHeight,
            report: window.labReport,
            note: (document.getElementById('frontier-not-drawn') || {}).textContent,
        }));
        assert.ok(shown.height < 8000, `the page is ${shown.height} px tall`);
        // the top row alone keeps its intervals; no frontier ringed
        assert.deepEqual(shown.report.risk.map((r) => [r.kind, r.points, r.top, r.tied, r.frontier, r.bars]),
            [['mean', 1000, 1, 999, 0, ['top row']], ['p5', 1000, 1, 999, 0, ['top row']]]);
        assert.match(shown.note, /^The frontier holds 1000 of the 1000 rows .*: too many to ring/);
        await page.selectOption('#row-subset', 'frontier');
        assert.equal((await visibleTable(page)).rows.length, 1000);
        await page.close();
        assert.deepEqual(problems, []);
    });
