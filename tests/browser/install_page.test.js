// Installs the strategy into a copy of the sample page, the way Rulvanta
// does (by importing the installer), and drives the page in headless
// Chromium: the strategy's selectors must show, and be required, only while
// "Quorvex" is the chosen strategy.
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

// A folder holding the sample page and script and the installer library, so
// that the folder beside the module is the page's folder.
function installedPage() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv_browser_'));
    for (const name of ['index.html', 'scripts.js']) {
        fs.copyFileSync(path.join(sourceDir, 'host', 'page', name), path.join(folder, name));
    }
    const library = fs.readdirSync(moduleDir).find((name) => /^Add_strategy_Quorvex.*\.(so|pyd)$/.test(name));
    assert.ok(library, `Add_strategy_Quorvex is not built in ${moduleDir}`);
    fs.copyFileSync(path.join(moduleDir, library), path.join(folder, library));
    // Twice, as two starts of Rulvanta would: the page must not gain a
    // second copy of anything.
    for (let start = 0; start < 2; start += 1) {
        const run = spawnSync(python, ['-c', 'import Add_strategy_Quorvex'], {
            env: { ...process.env, PYTHONPATH: folder },
            encoding: 'utf8',
        });
        assert.equal(run.status, 0, run.stderr);
    }
    return folder;
}

let browser;
let folder;

before(async () => {
    folder = installedPage();
    browser = await launchChromium();
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    if (folder) {
        fs.rmSync(folder, { recursive: true, force: true });
    }
});

// The state of the two containers and the two selectors.
async function quorvexState(page) {
    return page.evaluate(() => {
        const shown = (id) => {
            const element = document.getElementById(id);
            return !element.classList.contains('hidden') && element.getClientRects().length > 0;
        };
        const menu = (id) => {
            const element = document.getElementById(id);
            return { required: element.getAttribute('required'), value: element.value };
        };
        return {
            typeShown: shown('Quorvex_type_container'),
            progShown: shown('Quorvex_prog_container'),
            type: menu('Quorvex_type'),
            prog: menu('Quorvex_prog'),
        };
    });
}

async function openPage() {
    const { page, errors } = await pageWithErrors(browser);
    await page.goto(pathToFileURL(path.join(folder, 'index.html')).href);
    return { page, errors };
}

test('the page holds one copy of the strategy and its selectors', async () => {
    const { page, errors } = await openPage();
    const counts = await page.evaluate(() => ({
        entries: document.querySelectorAll('#option_menu_strategy option[value="Quorvex"]').length,
        types: document.querySelectorAll('#Quorvex_type').length,
        progs: document.querySelectorAll('#Quorvex_prog').length,
        typeOptions: Array.from(document.querySelectorAll('#Quorvex_type option'), (o) => [o.value, o.text]),
        progOptions: Array.from(document.querySelectorAll('#Quorvex_prog option'), (o) => o.value),
        // The type container closes before the progression container, and
        // the repeated closing tag closes the progression container inside
        // the other strategy's options.
        progParent: document.getElementById('Quorvex_prog_container').parentElement.className,
    }));
    assert.deepEqual(counts, {
        entries: 1,
        types: 1,
        progs: 1,
        typeOptions: [['', 'Select a type:'], ['DC', 'Dozens & Columns'], ['Sections', 'Wheel Sections']],
        progOptions: ['', 'Fibonacci', 'Scaled Progression A', 'Scaled Progression B', 'Scaled Progression C'],
        progParent: 'strategy_options',
    });
    assert.deepEqual(await quorvexState(page), {
        typeShown: false,
        progShown: false,
        type: { required: null, value: '' },
        prog: { required: null, value: '' },
    });
    assert.deepEqual(errors, []);
    await page.close();
});

test('choosing Quorvex shows and requires both selectors; another strategy hides and clears them', async () => {
    const { page, errors } = await openPage();

    await page.selectOption('#option_menu_strategy', 'Quorvex');
    assert.deepEqual(await quorvexState(page), {
        typeShown: true,
        progShown: true,
        type: { required: 'required', value: '' },
        prog: { required: 'required', value: '' },
    });
    // Required means the form can't be sent before both are chosen.
    assert.equal(await page.evaluate(() => document.getElementById('strategy_form').checkValidity()), false);

    await page.selectOption('#Quorvex_type', 'Sections');
    await page.selectOption('#Quorvex_prog', 'Scaled Progression B');
    await page.click('#start_button');
    const settings = JSON.parse(await page.textContent('#settings_output'));
    assert.equal(settings.strategy, 'Quorvex');
    assert.equal(settings.Quorvex_type, 'Sections');
    assert.equal(settings.Quorvex_prog, 'Scaled Progression B');

    for (const other of ['Tessel', 'Vestrel']) {
        await page.selectOption('#option_menu_strategy', 'Quorvex');
        await page.selectOption('#Quorvex_type', 'DC');
        await page.selectOption('#Quorvex_prog', 'Fibonacci');
        await page.selectOption('#option_menu_strategy', other);
        assert.deepEqual(await quorvexState(page), {
            typeShown: false,
            progShown: false,
            type: { required: null, value: '' },
            prog: { required: null, value: '' },
        }, other);
        // The other strategy's own options still work beside ours.
        const zornikShown = await page.isVisible('#zornik_center_input');
        assert.equal(zornikShown, other === 'Tessel');
    }

    assert.deepEqual(errors, []);
    await page.close();
});
