package com.velmora.tessara.kdmreplica;

import java.util.regex.Pattern;

/**
 * An XSD regular expression ({@code xs:pattern}) translated into a {@link Pattern} of the same
 * language: matched against a whole value (implicitly anchored); {@code .} is any character but
 * a line feed or carriage return; {@code ^} and {@code $} are plain characters; {@code \i \I \c \C}
 * are the XML name characters; {@code \d \w \s} and their complements have their XSD (Unicode)
 * meaning; {@code \p{IsX}} is the Unicode block X; {@code [a-z-[aeiou]]} subtracts a class. Every
 * literal character is written as a code point escape, so nothing of XSD's can take a meaning of
 * java.util.regex. What is no XSD expression (a quantifier on a quantifier, {@code (?}, a
 * back-reference, an escape XSD does not have, an unknown block or category) is refused, never
 * read as something else.
 */
final class XsdRegex {
    /** XML's NameStartChar, without the brackets. */
    private static final String NAME_START = ":A-Z_a-z\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{2FF}\\x{370}-\\x{37D}"
            + "\\x{37F}-\\x{1FFF}\\x{200C}-\\x{200D}\\x{2070}-\\x{218F}\\x{2C00}-\\x{2FEF}\\x{3001}-\\x{D7FF}"
            + "\\x{F900}-\\x{FDCF}\\x{FDF0}-\\x{FFFD}\\x{10000}-\\x{EFFFF}";
    /** XML's NameChar, without the brackets. */
    private static final String NAME = NAME_START + "\\-.0-9\\x{B7}\\x{300}-\\x{36F}\\x{203F}-\\x{2040}";
    /** The general categories XSD names in {@code \p{..}}. */
    private static final java.util.Set<String> CATEGORIES = java.util.Set.of("L", "Lu", "Ll", "Lt", "Lm", "Lo", "M",
            "Mn", "Mc", "Me", "N", "Nd", "Nl", "No", "P", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Z", "Zs", "Zl",
            "Zp", "S", "Sm", "Sc", "Sk", "So", "C", "Cc", "Cf", "Co", "Cn");

    private final String src;
    private int at;
    private final StringBuilder out = new StringBuilder();

    private XsdRegex(String src) {
        this.src = src;
    }

    /**
     * The pattern of an XSD regular expression, to be used with {@code matcher(text).matches()}.
     *
     * @throws IllegalArgumentException naming the character at which the expression is no XSD
     *         regular expression this translation is sure of
     */
    static Pattern compile(String xsd) {
        XsdRegex t = new XsdRegex(xsd);
        t.regExp();
        if (t.at < xsd.length()) {
            throw t.fail("an unmatched ')'");
        }
        return Pattern.compile(t.out.toString());
    }

    private IllegalArgumentException fail(String what) {
        return new IllegalArgumentException("the pattern '" + src + "' is no XSD regular expression: " + what
                + " at character " + (at + 1));
    }

    private boolean more() {
        return at < src.length();
    }

    private int peek() {
        return src.codePointAt(at);
    }

    private int next() {
        int c = src.codePointAt(at);
        at += Character.charCount(c);
        return c;
    }

    private void regExp() {
        branch();
        while (more() && peek() == '|') {
            at++;
            out.append('|');
            branch();
        }
    }

    private void branch() {
        while (more() && peek() != '|' && peek() != ')') {
            atom();
            quantifier();
        }
    }

    private void atom() {
        int c = next();
        switch (c) {
            case '(':
                if (more() && peek() == '?') {
                    throw fail("'(?', which XSD does not have");
                }
                out.append("(?:");
                regExp();
                if (!more() || next() != ')') {
                    throw fail("a '(' without its ')'");
                }
                out.append(')');
                return;
            case '[':
                out.append(group());
                return;
            case '.':
                out.append("[^\\n\\r]");
                return;
            case '\\':
                out.append(escape(false));
                return;
            case '?': case '*': case '+': case '{':
                throw fail("a quantifier '" + (char) c + "' with nothing to repeat");
            case ']':
                throw fail("an unmatched ']'");
            default:
                literal(out, c);
        }
    }

    private void quantifier() {
        if (!more()) {
            return;
        }
        int c = peek();
        if (c == '?' || c == '*' || c == '+') {
            at++;
            out.append((char) c);
        } else if (c == '{') {
            at++;
            int close = src.indexOf('}', at);
            String q = close < 0 ? "" : src.substring(at, close);
            if (!q.matches("\\d{1,9}(,\\d{0,9})?")) {
                throw fail("a quantifier '{" + q + "' that is not {n}, {n,} or {n,m}");
            }
            int comma = q.indexOf(',');
            if (comma > 0 && comma < q.length() - 1
                    && Integer.parseInt(q.substring(0, comma)) > Integer.parseInt(q.substring(comma + 1))) {
                throw fail("a quantifier {" + q + "} whose least is above its most");
            }
            at = close + 1;
            out.append('{').append(q).append('}');
        } else {
            return;
        }
        if (more() && (peek() == '?' || peek() == '*' || peek() == '+' || peek() == '{')) {
            throw fail("a quantifier on a quantifier");
        }
    }

    /** A character class after its '[', up to and with its ']', as one Java class. */
    private String group() {
        StringBuilder g = new StringBuilder("[");
        if (more() && peek() == '^') {
            at++;
            g.append('^');
        }
        int start = at;
        while (true) {
            if (!more()) {
                throw fail("a '[' without its ']'");
            }
            int c = next();
            if (c == ']' && at - 1 > start) {
                break;
            }
            if (c == '-' && more() && peek() == '[' && at - 1 > start) { // a subtraction ends the group
                at++;
                String minus = group();
                if (!more() || next() != ']') {
                    throw fail("a subtracted class not at the end of its group");
                }
                return "[" + g.append(']') + "&&[^" + minus.substring(1) + "]";
            }
            if (c == '[' || c == ']') {
                throw fail("a '" + (char) c + "' in a class that is not escaped");
            }
            if (c == '\\') {
                String e = escape(true);
                if (e.startsWith("\\x{") && more() && peek() == '-' && !src.startsWith("-[", at)
                        && !src.startsWith("-]", at)) {
                    range(g, Integer.parseInt(e.substring(3, e.length() - 1), 16));
                } else {
                    g.append(e);
                }
                continue;
            }
            if (c == '-' && at - 1 > start && !(more() && peek() == ']')) {
                throw fail("a '-' that starts no range");
            }
            if (more() && peek() == '-' && !src.startsWith("-[", at) && !src.startsWith("-]", at)) {
                range(g, c);
            } else {
                literal(g, c);
            }
        }
        return g.append(']').toString();
    }

    /** A range from {@code low}, the reader on its '-'. */
    private void range(StringBuilder g, int low) {
        at++;
        int high = next();
        if (high == '\\') {
            String e = escape(true);
            if (!e.startsWith("\\x{")) {
                throw fail("a range that ends in a class escape");
            }
            high = Integer.parseInt(e.substring(3, e.length() - 1), 16);
        } else if (high == '[' || high == ']') {
            throw fail("a range that ends in '" + (char) high + "'");
        }
        if (high < low) {
            throw fail("a range whose end is below its start");
        }
        literal(g, low);
        g.append('-');
        literal(g, high);
    }

    /** An escape after its '\': a single character as a code point escape, or a class. */
    private String escape(boolean inClass) {
        if (!more()) {
            throw fail("a '\\' at the end");
        }
        int c = next();
        switch (c) {
            case 'n': return "\\x{A}";
            case 'r': return "\\x{D}";
            case 't': return "\\x{9}";
            case '\\': case '|': case '.': case '?': case '*': case '+': case '(': case ')': case '{': case '}':
            case '-': case '[': case ']': case '^':
                return "\\x{" + Integer.toHexString(c).toUpperCase() + "}";
            case 's': return "[ \\t\\n\\r]";
            case 'S': return "[^ \\t\\n\\r]";
            case 'd': return "\\p{Nd}";
            case 'D': return "\\P{Nd}";
            case 'w': return "[^\\p{P}\\p{Z}\\p{C}]";
            case 'W': return "[\\p{P}\\p{Z}\\p{C}]";
            case 'i': return "[" + NAME_START + "]";
            case 'I': return "[^" + NAME_START + "]";
            case 'c': return "[" + NAME + "]";
            case 'C': return "[^" + NAME + "]";
            case 'p':
            case 'P':
                return property(c == 'P');
            default:
                throw fail("the escape '\\" + new String(Character.toChars(c)) + "', which XSD does not have");
        }
    }

    /** {@code \p{X}} or {@code \P{X}} after its letter: a category, or a block named IsX. */
    private String property(boolean complement) {
        int close = src.indexOf('}', at);
        if (!more() || peek() != '{' || close < 0) {
            throw fail("a \\p without {name}");
        }
        String name = src.substring(at + 1, close);
        at = close + 1;
        String p = complement ? "\\P{" : "\\p{";
        if (CATEGORIES.contains(name)) {
            return p + name + "}";
        }
        if (name.startsWith("Is") && name.length() > 2 && name.chars().allMatch(ch -> ch < 128 && ch != '}')) {
            try {
                Character.UnicodeBlock.forName(name.substring(2));
                return p + "In" + name.substring(2) + "}";
            } catch (IllegalArgumentException e) {
                throw fail("the block '" + name + "', which this Unicode has no block of");
            }
        }
        throw fail("the category '" + name + "', which XSD does not have");
    }

    /** A character as itself (a letter or digit of ASCII) or as a code point escape. */
    private static void literal(StringBuilder b, int c) {
        if (c < 128 && Character.isLetterOrDigit(c)) {
            b.append((char) c);
        } else {
            b.append("\\x{").append(Integer.toHexString(c).toUpperCase()).append('}');
        }
    }
}
