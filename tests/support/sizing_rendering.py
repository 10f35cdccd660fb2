"""A plain Python rendering of the sizing operations, line by line.

The tests compare the engine with it on the same wheel results, and the
benchmark under bench/ times the engine against it. `Percentages` is looked
up in this module's globals at every spin, like the engine looks it up in
its own namespace; set it before use.
"""

Percentages = None


def Quorvex_Simulator(base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    fibonacci = [1, 1]
    bet_sequence_index = 0
    while (balance >= (initial_balance - max_loss) + base_unit * fibonacci[bet_sequence_index]
           and balance < initial_balance + goal):
        bet_amount = fibonacci[bet_sequence_index] * base_unit
        result = Percentages.spin_wheel()
        balance -= bet_amount
        if 1 <= result <= 12:
            balance += bet_amount * 3
            fibonacci = [1, 1]
            bet_sequence_index = 0
        else:
            if bet_sequence_index + 1 >= len(fibonacci):
                fibonacci.append(fibonacci[-1] + fibonacci[-2])
            bet_sequence_index += 1
    if balance >= initial_balance + goal:
        return "yes"
    return "no"


def percentage_quiet(base_unit, initial_balance, goal, max_loss):
    result = 0
    repetition = 10000
    for i in range(repetition):
        if Quorvex_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return round(result * 100 / repetition, 2)


def Quorvex_Percentage(base_unit, initial_balance, goal, max_loss):
    print("Please wait while calculating the probability ...")
    return percentage_quiet(base_unit, initial_balance, goal, max_loss)


def Quorvex_Optimal_Base_Unit(base_units, initial_balance, goal, max_loss):
    """The search over a given list of base units (no Rulvanta needed)."""
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentages.append(percentage_quiet(base_unit, initial_balance, goal, max_loss))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
