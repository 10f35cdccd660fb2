// From the installed page to runs: quorvex_tools.serve_page installs the
// strategy into a copy of the sample page and serves it; the test chooses
// the strategy's type and progression and the trigger window on the page,
// presses Start, and checks that the run was played with exactly those
// settings, read by the engine from the settings file, which it emptied,
// and shown as a person reads them; then it plays another run from the
// same page, which gets its own number and seed, and Ctrl-C ends the server.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchChromium, pageWithErrors } = require('./chromium');
const { sourceDir, moduleDir, python } = require('./project');

const FIRST_SEED = 100;

// Starts the server on a free port; resolves once it says where the page is.
function startServer(folder) {
    const dirs = {
        page: path.join(folder, 'page'),
        appdata: path.join(folder, 'appdata'),
        data: path.join(folder, 'data'),
    };
    const env = { ...process.env };
    delete env.DISPLAY; // no statistics window, no real screen
    const child = spawn(python, ['-m', 'quorvex_tools.serve_page', '--port', '0', '--seed', String(FIRST_SEED),
                                 '--page-dir', dirs.page,
                                 '--appdata', dirs.appdata, '--data-dir', dirs.data, '--module-dir', moduleDir],
                        { env, cwd: sourceDir });
    const server = { child, dirs, stdout: '', stderr: '' };
    server.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    server.url = new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no address from the server:\n' + server.stderr)), 60000);
        child.stdout.on('data', (chunk) => {
            server.stdout += chunk;
            const found = /the installed page is at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(server.stdout);
            if (found) {
                clearTimeout(timer);
                resolve(found[1]);
            }
        });
        child.stderr.on('data', (chunk) => { server.stderr += chunk; });
        server.exited.then(({ code }) => {
            clearTimeout(timer);
            reject(new Error(`the server ended (${code}) before serving:\n${server.stderr}`));
        });
    });
    return server;
}

let browser;
let folder;
const servers = [];

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv_serve_'));
    browser = await launchChromium();
});

after(async () => {
    for (const server of servers) {
        if (server.child.exitCode === null && server.child.signalCode === null) {
            server.child.kill('SIGKILL');
        }
    }
    if (browser) {
        await browser.close();
    }
    if (folder) {
        fs.rmSync(folder, { recursive: true, force: true });
    }
});

async function openServedPage(name) {
    const server = startServer(fs.mkdtempSync(path.join(folder, name + '_')));
    servers.push(server);
    const url = await server.url;
    const { page, errors } = await pageWithErrors(browser);
    await page.goto(url);
    return { server, page, errors };
}

async function fillForm(page, form) {
    for (const [id, value] of Object.entries(form.money)) {
        await page.fill('#' + id, value);
    }
    await page.fill('#wait', form.wait);
    await page.selectOption('#option_menu_strategy', 'Quorvex');
    await page.selectOption('#Quorvex_type', form.type);
    await page.selectOption('#Quorvex_prog', form.prog);
}

// Presses Start and gives the server's answer, once the page shows it.
async function pressStart(page) {
    const [response] = await Promise.all([
        page.waitForResponse((r) => r.url().endsWith('/start') && r.request().method() === 'POST'),
        page.click('#start_button'),
    ]);
    const answer = await response.json();
    await page.waitForFunction(() => !document.getElementById('run_status').textContent.startsWith('Playing'));
    const shown = await page.evaluate(() => ({
        heading: document.getElementById('run_heading').textContent,
        status: document.getElementById('run_status').textContent,
        refused: document.getElementById('run_status').classList.contains('refused'),
        stopped: document.getElementById('run_stopped').textContent,
        details: Array.from(document.querySelectorAll('#run_details dt'),
                            (label) => [label.textContent, label.nextElementSibling.textContent]),
        // nothing of the form is shown as it is handed over
        handedOver: document.getElementById('settings_output').textContent,
        startDisabled: document.getElementById('start_button').disabled,
        // the settings and details lines wrap: the page is no wider than the window
        scrollsSideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
    }));
    return { status: response.status(), answer, shown };
}

// Both types, every progression, a different window each time.
const RUNS = [
    { type: 'DC', prog: 'Fibonacci', wait: '6', money: { base_unit: '1', initial_balance: '100', goal: '10', max_loss: '50' } },
    { type: 'Sections', prog: 'Scaled Progression A', wait: '4', money: { base_unit: '0.5', initial_balance: '80', goal: '12.5', max_loss: '40' } },
    { type: 'DC', prog: 'Scaled Progression B', wait: '3', money: { base_unit: '2', initial_balance: '300', goal: '20', max_loss: '150' } },
    { type: 'Sections', prog: 'Scaled Progression C', wait: '9', money: { base_unit: '1', initial_balance: '100', goal: '5', max_loss: '100' } },
];

// What the page shows under the outcome of `run`, played as run `number`.
function shownSettings(run, number) {
    const money = (text) => Number(text).toFixed(2) + ' EUR';
    return [
        ['Strategy type', run.type],
        ['Progression', run.prog],
        ['Trigger window', `${run.wait} spins`],
        ['Base unit', money(run.money.base_unit)],
        ['Initial balance', money(run.money.initial_balance)],
        ['Goal', money(run.money.goal)],
        ['Loss limit', money(run.money.max_loss)],
        ['Wheel seed', String(FIRST_SEED + number - 1)],
    ];
}

// Fills in `run`, presses Start and checks the run and what the page shows.
async function playRun(server, page, run, number) {
    const settingsFile = path.join(server.dirs.appdata, 'Brisklot_Roulette', 'form_data.txt');
    await fillForm(page, run);
    const { status, answer, shown } = await pressStart(page);

    assert.equal(status, 200, JSON.stringify(answer));
    assert.equal(answer.state, 'played', JSON.stringify(answer));
    assert.equal(answer.run, number);
    const played = answer.settings;
    assert.deepEqual(
        { type: played.type, prog: played.prog, window: played.window, base_unit: played.base_unit,
          balance: played.balance, goal: played.goal, max_loss: played.max_loss, seed: played.seed },
        { type: run.type, prog: run.prog, window: Number(run.wait), base_unit: Number(run.money.base_unit),
          balance: Number(run.money.initial_balance), goal: Number(run.money.goal),
          max_loss: Number(run.money.max_loss), seed: FIRST_SEED + number - 1 });
    // The record the engine handed over: strategy, base unit, balance and goal as chosen.
    const record = answer.record;
    assert.deepEqual(record.slice(2, 6), ['Quorvex', Number(run.money.base_unit),
                                          Number(run.money.initial_balance), Number(run.money.goal)]);
    assert.ok(['Won', 'Lost', 'Tied', 'Table Limit'].includes(answer.outcome), answer.outcome);
    assert.equal(record[7], answer.outcome);
    assert.ok(answer.stopped, 'no stop reason');

    assert.equal(shown.heading, `Run ${number}`);
    assert.equal(shown.status, 'Outcome: ' + answer.outcome);
    assert.equal(shown.refused, false);
    assert.equal(shown.stopped, 'Stopped: ' + answer.stopped);
    assert.deepEqual(shown.details, [...shownSettings(run, number),
                                     ['Final balance', Number(record[6]).toFixed(2) + ' EUR']]);
    assert.equal(shown.handedOver, '');
    assert.equal(shown.startDisabled, false, 'Start plays another run');
    assert.equal(shown.scrollsSideways, false);

    // The engine read the settings file and emptied it.
    assert.equal(fs.statSync(settingsFile).size, 0);
    assert.equal(answer.settings_file_bytes, 0);
    assert.equal(server.child.exitCode, null, 'the server stopped after the run');
    return answer;
}

// Ctrl-C ends the server at once, with the runs played.
async function interrupt(server, played) {
    server.child.kill('SIGINT');
    const { code } = await server.exited;
    assert.equal(code, 130, server.stderr);
    const runs = played === 0 ? 'no run was' : played === 1 ? '1 run was' : `${played} runs were`;
    assert.ok(server.stderr.endsWith(`serve_page: interrupted; ${runs} played\n`), server.stderr);
}

test('the served page has a heading and a title of its own', async () => {
    const { server, page, errors } = await openServedPage('heading');
    assert.equal(await page.title(), 'Rulvanta: strategy settings');
    assert.equal(await page.textContent('h1'), 'Strategy settings');
    assert.equal(await page.isVisible('#served_note'), true);
    assert.equal(await page.isVisible('#run_result'), false);
    await interrupt(server, 0);
    assert.deepEqual(errors, []);
    await page.close();
});

// Two runs in a row from one page, then two more after a reload.
for (const [first, second] of [[RUNS[0], RUNS[1]], [RUNS[2], RUNS[3]]]) {
    test(`Start plays ${first.type} under ${first.prog} (window ${first.wait}), then ${second.type} under ` +
         `${second.prog} (window ${second.wait}), from the settings file`, async () => {
        const { server, page, errors } = await openServedPage(`${first.type}_${first.wait}`);
        const one = await playRun(server, page, first, 1);
        if (first === RUNS[2]) {
            await page.reload(); // a reload finds the page, and the server plays the next run
            assert.equal(await page.isVisible('#run_result'), false);
        }
        const two = await playRun(server, page, second, 2);
        // Each run keeps its own answer, by its number.
        for (const answer of [one, two]) {
            const again = await page.evaluate(async (number) => (await fetch('runs/' + number)).json(), answer.run);
            assert.deepEqual(again, answer);
        }
        await interrupt(server, 2);
        assert.match(server.stdout, /serve_page: run 2 is over: /);
        assert.deepEqual(errors, []);
        await page.close();
    });
}

test('settings the run cannot be played with are refused on the page, and Start works again', async () => {
    const { server, page, errors } = await openServedPage('refused');
    const settingsFile = path.join(server.dirs.appdata, 'Brisklot_Roulette', 'form_data.txt');
    const run = RUNS[0];
    const cases = [
        // A loss limit above the balance: the engine would stake money the table doesn't hold.
        [{ max_loss: '150' }, /^Loss limit takes an amount no higher than the balance \(100\), not 150\.$/],
        // A base unit the table's chips can't make up.
        [{ base_unit: '0.05' }, /^Base unit takes an amount the chips .* can make up, not 0\.05\.$/],
    ];
    await fillForm(page, run);
    for (const [change, message] of cases) {
        await fillForm(page, { ...run, money: { ...run.money, ...change } });
        const { status, answer, shown } = await pressStart(page);
        assert.equal(status, 422);
        assert.equal(answer.state, 'refused');
        assert.match(shown.status, message);
        assert.equal(shown.refused, true);
        assert.equal(shown.startDisabled, false);
        assert.equal(fs.existsSync(settingsFile), false, 'refused settings were stored');
        assert.equal(server.child.exitCode, null, 'the server stopped after a refusal');
    }
    // Another strategy than Quorvex: nothing to play at the simulated table.
    await page.selectOption('#option_menu_strategy', 'Vestrel');
    const other = await pressStart(page);
    assert.equal(other.answer.state, 'refused');
    assert.match(other.shown.status, /^Strategy: only Quorvex plays/);

    await playRun(server, page, run, 1);
    await interrupt(server, 1);
    // Chromium logs each refused request (422); nothing else may go wrong.
    const refusedLoad = 'console error: Failed to load resource: the server responded with a status of 422 (Unprocessable Entity)';
    assert.deepEqual(errors, Array(cases.length + 1).fill(refusedLoad));
    await page.close();
});
