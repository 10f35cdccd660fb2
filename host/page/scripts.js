// The strategy form: each strategy's own settings are shown, and required,
// only while that strategy is chosen; a filled-in form is handed over as
// the settings of the run, one entry per named field.

toggleTesselOptions();
watchStrategyForm();

function toggleTesselOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var zornikOptions = document.getElementById('zornik_center_container');
    var zornikInput = document.getElementById('zornik_center_input');

    // Event listener for strategy selection
    strategyDropdown.addEventListener('change', function () {
        if (this.value === 'Tessel') {
            zornikOptions.classList.remove('hidden');
            zornikInput.setAttribute('required', 'required');
        } else {
            zornikOptions.classList.add('hidden');
            zornikInput.removeAttribute('required');
            zornikInput.value = "";
        }
    });
}

function collectSettings(form) {
    var settings = {};
    new FormData(form).forEach(function (value, key) {
        settings[key] = value;
    });
    return settings;
}

function watchStrategyForm() {
    var form = document.getElementById('strategy_form');
    var output = document.getElementById('settings_output');
    // Opened as a file the page has nobody to hand the settings to and shows
    // them as they would be handed over; served, it asks the server for a run.
    var served = window.location.protocol === 'http:' || window.location.protocol === 'https:';
    if (served) {
        document.getElementById('served_note').classList.remove('hidden');
    }

    form.addEventListener('submit', function (event) {
        event.preventDefault();
        var settings = collectSettings(form);
        if (served) {
            startRun(settings);
        } else {
            output.textContent = JSON.stringify(settings);
        }
    });
}

// Hands the settings to the page's server, which stores them for the
// strategy and plays the run; shows what came back: the run's number, its
// outcome and why it stopped, and the settings it was played with, or why
// the settings were refused. Start can then be pressed again.
function startRun(settings) {
    var startButton = document.getElementById('start_button');
    startButton.disabled = true;
    showRun('', 'Playing the run...', '', [], false);
    fetch('start', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(settings)
    }).then(function (response) {
        return response.json();
    }).then(function (answer) {
        if (answer.state === 'played') {
            showRun(runHeading(answer), 'Outcome: ' + answer.outcome, stoppedLine(answer), answer.shown, false);
        } else if (answer.state === 'failed') {
            showRun(runHeading(answer), answer.message, stoppedLine(answer), answer.shown, true);
        } else {
            // Refused or turned away: nothing was played.
            showRun('', answer.message, '', [], true);
        }
        startButton.disabled = false;
    }).catch(function (error) {
        showRun('', 'No answer from the server: ' + error.message, '', [], true);
        startButton.disabled = false;
    });
}

function runHeading(answer) {
    return answer.run ? 'Run ' + answer.run : '';
}

function stoppedLine(answer) {
    return answer.stopped ? 'Stopped: ' + answer.stopped : '';
}

// The settings as the server words them: a label and a value each.
function showDetails(lines) {
    var details = document.getElementById('run_details');
    details.replaceChildren();
    (lines || []).forEach(function (line) {
        var label = document.createElement('dt');
        var value = document.createElement('dd');
        label.textContent = line[0];
        value.textContent = line[1];
        details.append(label, value);
    });
}

function showRun(heading, status, stopped, lines, refused) {
    var result = document.getElementById('run_result');
    var statusLine = document.getElementById('run_status');
    result.classList.remove('hidden');
    var headingLine = document.getElementById('run_heading');
    headingLine.textContent = heading;
    headingLine.hidden = heading === '';
    statusLine.textContent = status;
    statusLine.classList.toggle('refused', refused);
    document.getElementById('run_stopped').textContent = stopped;
    showDetails(lines);
}
