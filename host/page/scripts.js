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

    form.addEventListener('submit', function (event) {
        event.preventDefault();
        var settings = collectSettings(form);
        output.textContent = JSON.stringify(settings);
        // Opened as a file the page has nobody to hand the settings to;
        // served, it asks the server for the run.
        if (window.location.protocol === 'http:' || window.location.protocol === 'https:') {
            startRun(settings);
        }
    });
}

// Hands the settings to the page's server, which stores them for the
// strategy and plays the run; shows what came back: the outcome and why
// the run stopped, or why the settings were refused.
function startRun(settings) {
    var startButton = document.getElementById('start_button');
    startButton.disabled = true;
    showRun('Playing the run...', '', '', false);
    fetch('start', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(settings)
    }).then(function (response) {
        return response.json();
    }).then(function (answer) {
        if (answer.state === 'played') {
            // The server stops after the run: another run needs a new start.
            showRun('Outcome: ' + answer.outcome, stoppedLine(answer), runDetails(answer), false);
        } else if (answer.state === 'failed') {
            showRun(answer.message, stoppedLine(answer), runDetails(answer), true);
        } else {
            // Refused settings: nothing was played, the form can be sent again.
            showRun(answer.message, '', '', true);
            startButton.disabled = false;
        }
    }).catch(function (error) {
        showRun('No answer from the server: ' + error.message, '', '', true);
        startButton.disabled = false;
    });
}

function stoppedLine(answer) {
    return answer.stopped ? 'stopped: ' + answer.stopped : '';
}

function runDetails(answer) {
    var lines = [];
    var played = answer.settings || {};
    Object.keys(played).forEach(function (key) {
        lines.push(key + ': ' + played[key]);
    });
    if (answer.record) {
        lines.push('record: ' + JSON.stringify(answer.record));
    }
    if (answer.error) {
        lines.push('error: ' + answer.error);
    }
    return lines.join('\n');
}

function showRun(status, stopped, details, refused) {
    var result = document.getElementById('run_result');
    var statusLine = document.getElementById('run_status');
    result.classList.remove('hidden');
    statusLine.textContent = status;
    statusLine.classList.toggle('refused', refused);
    document.getElementById('run_stopped').textContent = stopped;
    document.getElementById('run_details').textContent = details;
}
