// Headless Chromium for the browser tests: the system's own browser, since
// playwright-core downloads none.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

// The browser: QV_CHROMIUM when set, else the first Chromium on PATH.
function findChromium() {
    if (process.env.QV_CHROMIUM) {
        return process.env.QV_CHROMIUM;
    }
    const names = ['chromium', 'chromium-browser', 'google-chrome', 'chrome'];
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of names) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    throw new Error('no Chromium on PATH (install Debian\'s chromium, or set QV_CHROMIUM)');
}

// A headless browser that reaches nothing beyond the pages the test opens.
function launchChromium() {
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--no-first-run'],
    });
}

// A new page of `browser` and the list that collects its page errors and
// console errors as they happen.
async function pageWithErrors(browser, options) {
    const page = await browser.newPage(options);
    const errors = [];
    page.on('pageerror', (error) => errors.push('page error: ' + error.message));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            errors.push('console error: ' + message.text());
        }
    });
    return { page, errors };
}

module.exports = { findChromium, launchChromium, pageWithErrors };
