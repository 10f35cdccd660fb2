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
    const file = path.join(folder, name);
    const run = spawnSync(python, ['-m', 'quorvex_tools.lab', '--module-dir', moduleDir,
        '--report', file, '--jobs', '2', ...flags], { encoding: 'utf8', cwd: sourceDir });
    assert.equal(run.status, 0, run.stderr);
    return file;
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
});

test('the page of a sweep adds the table and the heat map', async () => {
    const file = report('sweep.html', ['--runs', '40', '--prog', 'all', '--window', '4,6']);
    const { drawn, problems } = await open(file);
    assert.deepEqual(problems, []);
    assert.equal(drawn.report.charts, 4);
    assert.equal(drawn.canvases.length, 4);
    assert.ok(drawn.headings[0].startsWith('Chance of "Won"'));
    // 8 combinations and a header, then the best one's outcome table (4 and a header)
    assert.equal(drawn.rows, 9 + 5);
    // the heat map's columns in the progressions' own order, whichever won
    assert.deepEqual(drawn.across[0],
        ['Fibonacci', 'Scaled Progression A', 'Scaled Progression B', 'Scaled Progression C']);
    for (const share of drawn.canvases) {
        assert.ok(share > 0.01, `a chart painted only ${share} of its canvas (${drawn.canvases})`);
    }
});
