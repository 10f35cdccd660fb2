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
        output.textContent = JSON.stringify(collectSettings(form));
    });
}
