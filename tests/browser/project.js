// Where the browser tests find the project: its source folder, the built
// modules and the CPython 3.12 that runs its tools (CTest sets all three).
'use strict';

const path = require('node:path');

const sourceDir = process.env.QV_SOURCE_DIR || path.resolve(__dirname, '..', '..');
const moduleDir = process.env.QV_MODULE_DIR || path.join(sourceDir, 'build', 'python');
const python = process.env.QV_PYTHON || 'python3.12';

module.exports = { sourceDir, moduleDir, python };
