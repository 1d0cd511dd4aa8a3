#!/usr/bin/env python3
"""Random programs of the language for the differential test, in the driver's input form.

Usage: gen.py COUNT SEED

Most of what it writes parses and runs; some of it fails on purpose (unknown names, kinds
that do not fit, indices out of range, the recursion limit, Error, breaks). The mix leans on
what the evaluator runs fastest and most often: counted loops, compound assignments, ++ and
--, lists grown by += {e}, calls of user functions that read their callers' labels,
recursion, pure functions and the iteration commands.
"""

import random
import sys

NUMBERS = ["0", "1", "2", "3", "5", "7", "10", "0.5", "2.5", "1e3", "255", "-1", "-0",
           "4294967295", "1e19", "3e9", "0.1"]
STRINGS = ['""', '"a"', '"ab"', '"xyz"', '"1"']
NUMERIC = ["a", "b", "c", "i", "j", "k", "n", "s", "x", "y"]
LISTS = ["l", "m"]
TEXTS = ["t", "u"]
COMPOUND = ["+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "**="]
BINARY = ["+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "**", "==", "!=", "<", ">", "<=",
          ">="]
CASTS = ["(u8)", "(u16)", "(u32)", "(s8)", "(s16)", "(s32)", "(string)"]
MATH1 = ["abs", "sign", "floor", "ceil", "ip", "fp", "sqrt", "exp", "ln", "sin"]
MATH2 = ["min", "max", "fmod", "pow"]
# User functions the programs define and call, with their parameter counts.
FUNCTIONS = [("f", 1), ("g", 2), ("h", 0), ("r", 1), ("w", 1), ("f", 2), ("d", 2)]


class Gen:
    def __init__(self, rnd):
        self.r = rnd
        self.quote = 0  # nesting of pure functions: "#" labels exist there
        self.params = []  # parameter names of the function being defined

    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def name(self):
        pool = NUMERIC * 3 + LISTS + TEXTS + self.params * 4
        if self.quote:
            pool += ["#", "#1", "#2"] * 3
        return self.pick(pool)

    def numeric_name(self):
        pool = NUMERIC + self.params * 3
        if self.quote:
            pool += ["#", "#1"]
        return self.pick(pool)

    def small(self):
        return str(self.r.randint(0, 12))

    # expr -> one of the shapes below, at most `depth` levels deep
    def expr(self, depth):
        if depth <= 0:
            return self.atom()
        shapes = [
            (8, self.atom),
            (10, lambda: self.binary(depth)),
            (3, lambda: self.unary(depth)),
            (8, lambda: self.assignment(depth)),
            (5, lambda: self.increment()),
            (3, lambda: self.list_literal(depth)),
            (3, lambda: self.index(depth)),
            (4, lambda: self.call_builtin(depth)),
            (5, lambda: self.call_user(depth)),
            (3, lambda: self.statement(depth)),
            (2, lambda: self.short_circuit(depth)),
            (2, lambda: self.comma(depth)),
            (2, lambda: self.pure_apply(depth)),
            (2, lambda: self.iteration(depth)),
            (3, lambda: self.append()),
            (3, lambda: self.list_command(depth)),
            (2, lambda: self.nested_index(depth)),
            (2, lambda: self.equality(depth)),
        ]
        total = sum(w for w, _ in shapes)
        x = self.r.uniform(0, total)
        for w, make in shapes:
            x -= w
            if x <= 0:
                return make()
        return self.atom()

    def atom(self):
        x = self.r.random()
        if x < 0.4:
            return self.pick(NUMBERS)
        if x < 0.5:
            return self.pick(STRINGS)
        if x < 0.55:
            return "::" + self.pick(NUMERIC + LISTS)
        return self.name()

    def binary(self, depth):
        op = self.pick(BINARY + ["+", "-", "*", "<", "<=", "=="] * 2)
        return "(%s %s %s)" % (self.expr(depth - 1), op, self.expr(depth - 1))

    def unary(self, depth):
        return "%s%s" % (self.pick(["-", "!", "~"] + CASTS), self.paren(depth - 1))

    def paren(self, depth):
        return "(%s)" % self.expr(depth)

    def scalar(self, depth):
        """An expression that gives a number or fails: no value that grows when reused."""
        if depth <= 0 or self.chance(0.4):
            return self.pick([self.pick(NUMBERS), self.numeric_name(), self.small()])
        op = self.pick(["+", "-", "*", "%", "<", "==", "&", "/"])
        return "(%s %s %s)" % (self.scalar(depth - 1), op, self.scalar(depth - 1))

    def assignment(self, depth):
        x = self.r.random()
        target = self.numeric_name()
        if x < 0.35:
            return "%s %s %s" % (target, self.pick(COMPOUND + ["+=", "-=", "*="] * 3),
                                 self.scalar(depth - 1))
        if x < 0.55:
            return "%s = %s" % (target, self.scalar(depth - 1))
        if x < 0.65:
            return "%s = %s" % (self.pick(LISTS + TEXTS + NUMERIC), self.expr(depth - 1))
        if x < 0.75:
            return "%s[%s] %s %s" % (self.pick(LISTS), self.index_value(),
                                     self.pick(["=", "+=", "-=", "*="]), self.scalar(depth - 1))
        if x < 0.8:
            return "%s %s %s" % (self.pick(TEXTS), self.pick(["=", "+="]), self.pick(STRINGS))
        if x < 0.9:
            return "::%s %s %s" % (self.pick(NUMERIC), self.pick(["=", "+=", "*="]),
                                   self.scalar(depth - 1))
        return "%s = %s = %s" % (self.numeric_name(), self.numeric_name(), self.scalar(depth - 1))

    def index_value(self):
        return self.pick(["0", "1", "2", "-1", "0.5", self.numeric_name(), "Size(%s) - 1" %
                          self.pick(LISTS)])

    def increment(self):
        target = self.numeric_name()
        if self.chance(0.15):
            target = "%s[%s]" % (self.pick(LISTS), self.index_value())
        if self.chance(0.05):
            target = "::" + self.pick(NUMERIC)
        return self.pick(["%s++", "%s--", "++%s", "--%s"]) % target

    def append(self):
        target = self.pick(LISTS)
        x = self.r.random()
        if x < 0.6:
            return "%s += {%s}" % (target, self.scalar(1))
        if x < 0.75:
            return "%s += {%s, %s}" % (target, self.scalar(1), self.pick(STRINGS))
        if x < 0.85:
            return "%s += {}" % target
        if x < 0.92:
            return "%s = %s + {%s}" % (target, target, self.scalar(1))
        return "%s += {{%s}}" % (target, self.scalar(1))

    def list_command(self, depth, own=False):
        """A list or string command whose result goes back to the label it reads (mostly),
        with positions and values that are sometimes out of range or of the wrong kind. Only
        with own does the value hold the list itself: only a top-level input may, since in a
        loop that would double the list, or its text, at every pass."""
        target = self.pick(LISTS + TEXTS + ["g"])
        source = target if self.chance(0.85) else self.pick(LISTS + TEXTS)
        looped = not own and self.chance(0.2)
        pos = lambda: self.pick(["0", "1", "Size(%s)" % source, "Size(%s) - 1" % source, "5", "-1",
                                 '"x"', self.numeric_name()])
        val = lambda: self.pick(["7", '"z"', "{}", "{1, 2}", self.scalar(1)] + ([source, target] if own else []))
        call = self.pick([
            "PushBack(%s, %s)" % (source, val()), "PushFront(%s, %s)" % (source, val()),
            "PopBack(%s)" % source, "PopFront(%s)" % source,
            "Insert(%s, %s, %s)" % (source, pos(), val()), "Erase(%s, %s)" % (source, pos()),
            "Erase(%s, %s, %s)" % (source, pos(), pos()), "Replace(%s, %s, %s)" % (source, pos(), val()),
        ])
        if looped:
            v = self.pick(["i", "j"])
            return "for(%s = 0; %s < %s; %s++; %s = %s)" % (v, v, self.small(), v, target, call)
        if self.chance(0.15):
            return "(q = %s, %s = %s, q)" % (target, target, call)
        return "%s = %s" % (target, call)

    def nested_index(self, depth):
        """Chains of indices into nested lists, read and written."""
        i = lambda: self.pick(["0", "1", "2", "-1", self.numeric_name(), "0.5"])
        x = self.r.random()
        if x < 0.3:
            return "g[%s][%s]" % (i(), i())
        if x < 0.5:
            return "g[%s, %s]" % (i(), i())
        if x < 0.6:
            return "g[1][1][%s]" % i()
        if x < 0.9:
            return "g[%s, %s] %s %s" % (i(), i(), self.pick(["=", "+=", "-=", "*=", "&="]),
                                       self.scalar(depth - 1))
        return "{g, g[%s]}[%s][%s]" % (i(), i(), i())

    def equality(self, depth):
        """== and != of values of every kind, mixed."""
        pool = ["1", "0", '"ab"', '""', "t", "u", "l", "m", "g", "{1, 2}", "{}", "{{1}, 2}",
                "'#1'", "x", "0.1 + 0.2", "Sub(t, 0, 1)", "{g[0], 1}"]
        a = self.pick(pool) if self.chance(0.7) else self.expr(depth - 1)
        b = self.pick(pool) if self.chance(0.7) else self.expr(depth - 1)
        return "(%s %s %s)" % (a, self.pick(["==", "!="]), b)

    def list_literal(self, depth):
        items = [self.expr(depth - 1) for _ in range(self.r.randint(0, 3))]
        return "{%s}" % ", ".join(items)

    def index(self, depth):
        base = self.pick(LISTS + LISTS + [self.list_literal(depth - 1), self.name()])
        if self.chance(0.2):
            return "%s[%s, %s]" % (base, self.index_value(), self.index_value())
        return "%s[%s]" % (base, self.index_value())

    def call_builtin(self, depth):
        e = lambda: self.expr(depth - 1)
        x = self.r.randint(0, 15)
        if x < 3:
            return "%s(%s)" % (self.pick(MATH1), e())
        if x < 5:
            return "%s(%s, %s)" % (self.pick(MATH2), e(), e())
        if x == 5:
            return "Size(%s)" % self.pick(LISTS + TEXTS + [e()])
        if x == 6:
            return "Type(%s)" % e()
        if x == 7:
            return 'Sprintf("%s", {%s, %s})' % (self.pick(["%i:%g|", "%x %5.2f", "%s,%s", "%b%%%e"]),
                                               e(), e())
        if x == 8:
            return "PushBack(%s, %s)" % (self.pick(LISTS), e())
        if x == 9:
            return "Print(%s)" % e()
        if x == 10:
            return "FullForm(%s)" % e()
        if x == 11:
            return 'Eval("%s")' % self.pick(["1 + 2", "x", "l += {1}", "s += 2", "f(3)", "1 +",
                                             "k++"])
        if x == 12 and self.chance(0.3):
            return 'Error("%s")' % self.pick(["bad", "stop"])
        if x == 13:
            return "Sub(%s, %s)" % (self.pick(LISTS + TEXTS), self.index_value())
        if x == 14 and self.chance(0.05):
            return "ClearAll()"
        if x == 15 and self.chance(0.2):
            return "SetRecursionLimit(%d)" % self.pick([0, 1, 2, 5, 20, 150])
        return "abs(%s)" % e()

    def call_user(self, depth):
        name, count = self.pick(FUNCTIONS)
        return "%s(%s)" % (name, ", ".join(self.scalar(depth - 1) for _ in range(count)))

    def statement(self, depth):
        x = self.r.random()
        e = lambda: self.expr(depth - 1)
        if x < 0.3:
            if self.chance(0.5):
                return "if(%s; %s)" % (self.condition(depth), e())
            return "if(%s; %s; %s)" % (self.condition(depth), e(), e())
        # A loop's value is used, or thrown away by the comma after it.
        after = self.pick(["", "", ", %s" % self.scalar(1)])
        if x < 0.7:
            loop = self.counted_loop(depth)
            return "(%s%s)" % (loop, after) if after else loop
        if x < 0.85:
            v = self.numeric_name()
            return "(%s = 0, while(%s < %s; (%s++, %s))%s)" % (v, v, self.small(), v, e(), after)
        v = self.numeric_name()
        return "(%s = 0, do((%s++, %s); %s < %s)%s)" % (v, v, e(), v, self.small(), after)

    def condition(self, depth):
        return "%s %s %s" % (self.scalar(1), self.pick(["<", ">", "<=", ">=", "==", "!="]),
                             self.scalar(1)) if self.chance(0.7) else self.expr(depth - 1)

    def counted_loop(self, depth):
        v = self.pick(["i", "j", "k"] + self.params)
        step = self.pick(["%s++", "++%s", "%s += 1", "%s = %s + 1", "%s += 2"]).replace("%s", v)
        compare = self.pick(["<", "<=", "!=", "<"])
        body = self.pick([self.expr(depth - 1), "s += %s" % self.scalar(1),
                          "%s += {%s}" % (self.pick(LISTS), v), self.assignment(depth - 1),
                          self.list_command(depth - 1)])
        bound = self.small() if self.chance(0.7) else str(self.r.randint(20, 400))
        return "for(%s = %s; %s %s %s; %s; %s)" % (v, self.pick(["0", "1", "-2"]), v, compare,
                                                  bound, step, body)

    def short_circuit(self, depth):
        return "(%s %s %s)" % (self.expr(depth - 1), self.pick(["||", "&&"]), self.expr(depth - 1))

    def comma(self, depth):
        return "(%s)" % ", ".join(self.expr(depth - 1) for _ in range(self.r.randint(2, 3)))

    def pure(self, depth, body=None):
        self.quote += 1
        text = body or self.expr(depth - 1)
        self.quote -= 1
        return "'%s'" % text

    def pure_apply(self, depth):
        count = self.r.randint(0, 2)
        args = ", ".join(self.scalar(1) for _ in range(count))
        f = self.pure(depth) if self.chance(0.8) else self.pick(["5", "m", "q"])
        return "%s @ (%s)" % (f, args)

    def iteration(self, depth):
        x = self.r.random()
        lst = self.pick(LISTS + ["{1, 2, 3}", "{}", 'Table(%s, \'#\')' % self.small()])
        if x < 0.3:
            args = self.pick([self.small(), "-3", "1, %s" % self.small(),
                              "0, 1, 0.25", "3, 1", "0, 2, 0.5"])
            return "Table(%s, %s)" % (args, self.pure(depth))
        if x < 0.6:
            if self.chance(0.2):
                return "ForEach(%s, %s, %s)" % (lst, lst, self.pure(depth))
            return "ForEach(%s, %s)" % (lst, self.pure(depth))
        if x < 0.85:
            return "Fold(%s, %s, %s)" % (lst, self.scalar(1), self.pure(depth))
        return "FoldList(%s, %s, %s)" % (lst, self.scalar(1), self.pure(depth))

    def definition(self, fixed=None):
        name, count = fixed or self.pick(FUNCTIONS)
        params = [self.pick(["x", "y", "n", "p", "q"]) for _ in range(count)]
        if self.chance(0.9):
            params = ["x", "y", "n"][:count] if name != "r" else ["n"]
        self.params = params
        try:
            if name == "r":
                base = self.pick(["0", "n", "1", "s"])
                step = self.pick(["n + r(n - 1)", "r(n - 1) + 1", "(s += n, r(n - 1))",
                                  "r(n - 2) + r(n - 1)", "(l += {n}, r(n - 1))",
                                  "(::z = n, r(n - 1))", "(::z = n, if(1; r(n - 1)))"])
                body = "if(n <= 0; %s; %s)" % (base, step)
            elif name == "w":
                body = self.pick(["while(x < 3; x++)", self.counted_loop(3),
                                  "(k = x, s = 0, for(i = 0; i < k; i++; s += i * x), s)"])
            elif name == "h":
                # reads labels of its caller's scope
                body = self.pick(["k * 2 + s", "x + y", "(s += 1, s)", "l += {k}", self.expr(2)])
            else:
                body = self.expr(3)
        finally:
            self.params = []
        return "%s(%s) = %s" % (name, ", ".join(params), body)

    def input_line(self):
        x = self.r.random()
        if x < 0.2:
            return self.definition()
        if x < 0.3:
            # a caller whose labels a function reads
            return "d(k, s) = (x = k, y = s, h() + f(k))"
        if x < 0.35:
            call = self.pick(["r(%d)" % self.r.randint(0, 160), "r(%d)" % self.r.randint(0, 12)])
            return "%s; %s" % (self.definition(("r", 1)), call) if self.chance(0.6) else call
        if x < 0.38:
            return self.list_command(2, own=True)
        return self.expr(self.r.randint(1, 4))

    def program(self):
        lines = []
        setup = ["s = 0", "l = {}", "m = {1, 2, 3}", "t = \"ab\"", "u = \"\"", "i = 0", "k = 2",
                 "g = {{1, 2}, {3, {4, 5}}, \"cd\"}"]
        setup += ["%s = %s" % (v, self.pick(NUMBERS)) for v in ["a", "b", "c", "j", "n", "x", "y"]]
        for s in setup:
            if self.chance(0.85):
                lines.append(s)
        for _ in range(self.r.randint(0, 3)):
            lines.append(self.definition())
        for _ in range(self.r.randint(2, 9)):
            if self.chance(0.04):
                lines.append("%%break %d" % self.r.randint(1, 6))
            line = self.input_line()
            if len(line) < 1000:
                lines.append(line)
        return lines


def main():
    count = int(sys.argv[1])
    seed = int(sys.argv[2])
    out = []
    for k in range(count):
        g = Gen(random.Random(seed + k))
        out.extend(g.program())
        out.append("%%")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
