// The four texts that the install adds to Rulvanta's page and script.
//
// Each text is written out below exactly as it ends up in the file, so that
// it can be laid next to the page or script and compared line by line. Every
// line ends in a '|', which only marks where the line's own trailing blanks
// stop (some lines keep one, two, four or eight); the markers are taken out
// when the texts are made. Each text begins and ends with a line feed: the
// line feed right after the opening delimiter, and the one after the last
// marked line. A line that holds only {types} or {progressions} stands for
// the strategy's options (facts/strategy_options.hpp), one
// <option value="...">...</option> line each at that line's indentation.
#include "installer/blocks.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "facts/strategy_options.hpp"

namespace qv::installer {

namespace {

// code1: the strategy's entry in the page's strategy list.
constexpr std::string_view kCode1 = R"text(
                                            <option value="Quorvex">Quorvex</option>|
)text";

// code2: the two selectors. The second container is left open on purpose:
// the closing tag that follows the anchor in the page is written again
// after the block and closes it.
constexpr std::string_view kCode2 = R"text(
                                    <div id="Quorvex_type_container" class="hidden">|
                                        <select id="Quorvex_type" name="Quorvex_type">|
                                            <option value="" disabled selected>Select a type:</option>|
                                            {types}|
                                        </select>|
                                    </div>    |
                                    <div id="Quorvex_prog_container" class="hidden">|
                                        <select id="Quorvex_prog" name="Quorvex_prog">|
                                            <option value="" disabled selected>Select a progression:</option>|
                                            {progressions}|
                                        </select>        |
)text";

// code3: the call that registers the toggle when the script runs.
constexpr std::string_view kCode3 = R"text(
toggleQuorvexOptions();|
)text";

// code4: the toggle function. It ends inside the listener's alternative
// branch; the three lines after the anchor in the script are written again
// after the block and close the branch, the listener and the function.
constexpr std::string_view kCode4 = R"text(
function toggleQuorvexOptions() {|
    var strategyDropdown = document.getElementById('option_menu_strategy');|
    var QuorvexProgOptions = document.getElementById('Quorvex_prog_container'); |
    var QuorvexProgMenu = document.getElementById('Quorvex_prog'); |
    var QuorvexTypeOptions = document.getElementById('Quorvex_type_container'); |
    var QuorvexTypeMenu = document.getElementById('Quorvex_type'); |
    |
    // Event listener for strategy selection|
    strategyDropdown.addEventListener('change', function () {|
        if (this.value === 'Quorvex') {|
            QuorvexProgOptions.classList.remove('hidden'); |
            QuorvexProgMenu.setAttribute('required', 'required');|
            QuorvexTypeOptions.classList.remove('hidden'); |
            QuorvexTypeMenu.setAttribute('required', 'required');|
        } else {|
            QuorvexProgOptions.classList.add('hidden'); |
            QuorvexProgMenu.removeAttribute('required'); |
            QuorvexProgMenu.value = ""; |
            QuorvexTypeOptions.classList.add('hidden'); |
            QuorvexTypeMenu.removeAttribute('required'); |
            QuorvexTypeMenu.value = "";  |
)text";

constexpr std::array<std::string_view, 4> kMarked = {kCode1, kCode2, kCode3, kCode4};

struct OptionList {
    std::string_view placeholder;
    std::span<const facts::Option> options;
};
constexpr OptionList kOptionLists[] = {
    {"{types}", facts::kTypes},
    {"{progressions}", facts::kProgressions},
};

// Appends `line`, or the options it stands for when it is a placeholder.
void append_line(std::string& text, std::string_view line) {
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string_view content = indent == std::string_view::npos ? std::string_view{} : line.substr(indent);
    for (const OptionList& list : kOptionLists) {
        if (content != list.placeholder) {
            continue;
        }
        for (std::size_t i = 0; i < list.options.size(); ++i) {
            if (i > 0) {
                text.push_back('\n');
            }
            text.append(line.substr(0, indent));
            text.append("<option value=\"").append(list.options[i].value).append("\">");
            text.append(list.options[i].label).append("</option>");
        }
        return;
    }
    text.append(line);
}

// Drops the '|' that ends each line. A line without its marker means the
// source above was damaged (an editor trimming blanks, say): refuse it
// rather than hand out a text with different blanks.
std::string unmark(std::string_view marked) {
    std::string text;
    text.reserve(marked.size());
    std::size_t start = 0;
    bool first = true;
    while (start < marked.size()) {
        std::size_t end = marked.find('\n', start);
        if (end == std::string_view::npos) {
            end = marked.size();
        }
        std::string_view line = marked.substr(start, end - start);
        if (!first) {
            if (line.empty() || line.back() != '|') {
                raise(PyExc_SystemError, "installer block text lost a line marker");
            }
            line.remove_suffix(1);
        }
        append_line(text, line);
        if (end < marked.size()) {
            text.push_back('\n');
        }
        first = false;
        start = end + 1;
    }
    return text;
}

}  // namespace

Ref block_text(int index) {
    const std::string text = unmark(kMarked.at(static_cast<std::size_t>(index)));
    return Ref::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace qv::installer
