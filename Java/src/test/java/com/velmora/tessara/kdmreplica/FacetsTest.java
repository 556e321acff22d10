package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.Date;
import java.util.List;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The facets of a user's schema: each refused on every path that stores a value, kept by every form. */
class FacetsTest {
    /** Attribute P.v of the type ("String*" multi-valued) with the facets (entries split at '~'). */
    private static Replica withFacets(String type, String entries, boolean set) {
        Replica r = replica("f", "P: v " + type + ", n Integer");
        if (set) {
            (r.getAttributeDef("P.v")).setFacets(Facets.ofEntries(entries.split("~")));
        }
        return r;
    }

    /** A value of the attribute from its text (a list's items split at ','). */
    private static Object value(AttributeDef a, String text) {
        if (a.isMultiValuated()) {
            return text.isEmpty() ? new String[0] : text.split(",");
        }
        switch (a.getAttributeType()) {
            case Integer: return Integer.valueOf(text);
            case Long: return Long.valueOf(text);
            case Double: return Double.valueOf(text);
            case Decimal: return new BigDecimal(text);
            case Date: return new Date(ValueTexts.parseDate(text));
            case Binary: return Base64.getDecoder().decode(text);
            default: return text;
        }
    }

    /** A batch column of two rows holding the values (single-valued, or a String list). */
    private static Object column(AttributeDef a, Object v0, Object v1) {
        switch (a.getAttributeType()) {
            case Integer: return new int[] {(Integer) v0, (Integer) v1};
            case Long: return new long[] {(Long) v0, (Long) v1};
            case Double: return new double[] {(Double) v0, (Double) v1};
            case Date: return new long[] {((Date) v0).getTime(), ((Date) v1).getTime()};
            case Binary: {
                byte[] b0 = (byte[]) v0;
                byte[] b1 = (byte[]) v1;
                byte[] all = new byte[b0.length + b1.length];
                System.arraycopy(b0, 0, all, 0, b0.length);
                System.arraycopy(b1, 0, all, b0.length, b1.length);
                return new Object[] {all, new int[] {0, b0.length, all.length}};
            }
            default:
                if (a.isMultiValuated()) { // {utf8, byte offsets, row offsets}
                    String[] e0 = (String[]) v0;
                    String[] e1 = (String[]) v1;
                    String joined = String.join("", e0) + String.join("", e1);
                    int[] at = new int[e0.length + e1.length + 1];
                    String[] all = new String[e0.length + e1.length];
                    System.arraycopy(e0, 0, all, 0, e0.length);
                    System.arraycopy(e1, 0, all, e0.length, e1.length);
                    for (int i = 0; i < all.length; i++) {
                        at[i + 1] = at[i] + all[i].getBytes(StandardCharsets.UTF_8).length;
                    }
                    byte[] utf8 = joined.getBytes(StandardCharsets.UTF_8);
                    return new Object[] {utf8, at, new int[] {0, e0.length, all.length}};
                }
                byte[] s0 = v0.toString().getBytes(StandardCharsets.UTF_8);
                byte[] s1 = v1.toString().getBytes(StandardCharsets.UTF_8);
                return column(new AttributeDef("b", AttributeType.Binary), s0, s1);
        }
    }

    /**
     * Each facet: a value it takes (stored as the last column says) and one it refuses, with the
     * words of the refusal; tried by a set, a batch, setFacets over stored values, a commit, and
     * the own XML and binary forms carrying the facets with the refused value.
     */
    @ParameterizedTest(name = "{0} {1}")
    @CsvSource(delimiter = '|', value = {
        "String|enumeration=open~enumeration=paid~enumeration=shipped|paid|sent|cannot hold 'sent': allowed are 'open', 'paid', 'shipped'|paid",
        "String|pattern=[A-Z]{3}|EUR|Eur|cannot hold 'Eur': it does not match the pattern '[A-Z]{3}'|EUR",
        "String|length=3|abc|abcd|cannot hold 'abcd': it has 4 characters, not the 3 of its length|abc",
        "String|fixed=v1|v1|v2|cannot hold 'v2': its value is fixed to 'v1'|v1",
        "String|whiteSpace=COLLAPSE~maxItems=9~minLength=3|' a  b '|a|cannot hold 'a': it has 1 characters, fewer than its minLength 3|a b",
        "Binary|minLength=2|AAA=|AA==|cannot hold 'AA==': it has 1 bytes, fewer than its minLength 2|AAA=",
        "Integer|maxInclusive=100|100|101|cannot hold 101: it is above the maximum 100 (inclusive)|100",
        "Integer|minExclusive=0~builtin=positiveInteger|1|0|cannot hold 0: it is below the minimum 0 (exclusive)|1",
        "Long|minInclusive=-5~maxInclusive=99999999999999999999|-5|-6|cannot hold -6: it is below the minimum -5 (inclusive)|-5",
        "Double|maxExclusive=1.5|1.25|NaN|cannot hold NaN: NaN is within no bound|1.25",
        "Decimal|minInclusive=0.01~enumeration=0.01~enumeration=7|0.0100|0.02|cannot hold 0.02: allowed are '0.01', '7'|0.0100",
        "Date|maxInclusive=2020-12-31~builtin=date|2020-12-31T00:00:00Z|2021-01-01T00:00:00Z|cannot hold 2021-01-01T00:00:00.000Z: it is above the maximum 2020-12-31 (inclusive)|2020-12-31T00:00:00Z",
        "String*|list=true~length=2~pattern=[a-c]+|a,b|a,b,c|cannot hold a list of 3 items: it takes exactly 2|a,b",
        "String*|pattern=[a-c]+|a,b|a,dd|cannot hold 'dd' (element 1): it does not match the pattern '[a-c]+'|a,b",
    })
    void eachFacetIsRefusedOnEveryPath(String type, String entries, String good, String bad, String why, String stored)
            throws Exception {
        Replica r = withFacets(type, entries, true);
        AttributeDef a = r.getAttributeDef("P.v");
        Model m = r.getModels().getItem("P");
        Instance x = inst(m, "v", value(a, good));
        same(value(a, stored), x.getValue("v"), "stored");
        throwsWith(ValueRefusedException.class, () -> x.setValue("v", value(a, bad)), "attribute 'P.v' " + why);
        same(value(a, stored), x.getValue("v"), "kept");
        throwsWith(IllegalArgumentException.class, () -> Columns.create(m, 2, new String[] {"v"},
                new Object[] {column(a, value(a, good), value(a, bad))}, null), "row 1, attribute 'P.v': " + why);
        assertEquals(1, m.getInstances().getCount(), "a refused batch creates nothing");
        Replica back = Replica.getReplicaFromBinary(Replica.getBinaryFromReplica(r, false));
        assertEquals(a.getFacets(), (back.getAttributeDef("P.v")).getFacets());
        assertEquals(a.getFacets(), (Replica.readFromXmlString(r.getXml(true)).getAttributeDef("P.v"))
                .getFacets());

        // a replica that holds the refused value: setFacets refuses; with the facets slipped in, a commit, XML and binary
        Replica held = withFacets(type, entries, false);
        AttributeDef h = held.getAttributeDef("P.v");
        inst(held.getModels().getItem("P"), "v", value(h, bad), "n", 7);
        throwsWith(IllegalStateException.class, () -> h.setFacets(a.getFacets()), "cannot take the facets", why);
        h.facets = a.getFacets();
        h.checks = FacetChecks.of(h, h.facets);
        throwsWith(ReplicaCommitException.class, held::commit, "attribute 'P.v' " + why);
        String xml = held.getXml(true, true);
        int line = a.isMultiValuated() ? 0 : xml.substring(0, xml.indexOf("<v")).split("\n", -1).length;
        failsAt(line, () -> Replica.readFromXmlString(xml), "attribute 'P.v' " + why);
        java.nio.file.Path file = java.nio.file.Files.createTempFile("facets", ".xml");
        try { // the file is read by the replica's own parser
            failsAt(line, () -> Replica.readFromXmlFile(write(file, xml).toString()), "attribute 'P.v' " + why);
        } finally {
            java.nio.file.Files.delete(file);
        }
        throwsWith(ReplicaBinaryException.class, () -> Replica.getReplicaFromBinary(
                Replica.getBinaryFromReplica(held, true), true), "instance P[#0]: attribute 'P.v' " + why);
    }

    /** An XSD pattern, texts it matches and texts it does not (each split at '~'), or the words of its refusal. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '#', value = {
        "[A-Z]{3}#EUR#EURO~EU",
        "a^b$#a^b$#ab",
        "\\i\\c*#_a1.-~x:y#1a~-",
        "[a-z-[aeiou]]+#bcd#bad",
        "[^a-z-[0-9]]#A~%#5~b",
        "\\p{IsBasicLatin}+#abc#\u00e9",
        "\\p{Lu}\\P{Lu}#Ab#AB",
        ".#a~\u2028#\\n~\\r",
        "\\d+#7\u0663#a",
        "\\w\\W#a.#ab~.a",
        "a|#~a#b",
        "(ab)?c#abc~c#ab",
        "\\.\\?\\^\\-#.?^-#a",
        "[-a]+#-a#b",
        "[\\i-[:]][\\c-[:]]*#a1~_.b#a:b~1a",
        "-?P([0-9]+Y)?([0-9]+M)?(T([0-9]+H)?([0-9]+(\\.[0-9]+)?S)?)?#P1Y2M~-PT1.5S#P1.5Y~P1H",
        "\ud83d\ude00{2}#\ud83d\ude00\ud83d\ude00#\ud83d\ude00",
        "a{2,1}#!whose least is above its most#",
        "a+?#!a quantifier on a quantifier#",
        "(?i)a#!'(?'#",
        "\\b#!the escape '\\b'#",
        "(a)\\1#!the escape '\\1'#",
        "[a#!without its ']'#",
        "\\p{IsNoSuchBlock}#!the block 'IsNoSuchBlock'#",
        "\\p{Xx}#!the category 'Xx'#",
        "a{,3}#!not {n}, {n,} or {n,m}#",
        "[a-c-e]#!a '-' that starts no range#",
    })
    void patternsKeepTheLanguageOfXsdOrAreRefused(String pattern, String matches, String misses) {
        if (matches.startsWith("!")) {
            throwsWith(IllegalArgumentException.class, () -> withFacets("String", "pattern=" + pattern, true),
                    "attribute 'P.v' (String) cannot take the facets pattern=" + pattern, "is no XSD regular expression",
                    matches.substring(1));
            return;
        }
        java.util.regex.Pattern p = XsdRegex.compile(pattern);
        for (String m : matches.split("~", -1)) {
            assertTrue(p.matcher(unescape(m)).matches(), pattern + " matches '" + m + "'");
        }
        for (String m : misses == null ? new String[0] : misses.split("~")) {
            assertFalse(p.matcher(unescape(m)).matches(), pattern + " misses '" + m + "'");
        }
    }

    private static String unescape(String s) {
        return s.replace("\\n", "\n").replace("\\r", "\r");
    }

    /** Facets an attribute cannot take, refused naming the facet, and nothing changes. */
    @ParameterizedTest(name = "{0} {1}")
    @CsvSource(delimiter = '|', value = {
        "Integer|length=3|length and minLength are for a String, a Binary or an xs:list",
        "String|minInclusive=3|minInclusive is for a number or a date",
        "Integer|maxInclusive=1.5|the maxInclusive value '1.5' is not a whole number",
        "Integer|minInclusive=5~maxExclusive=5|the bounds 5 and 5 leave no value",
        "Long|minInclusive=99999999999999999999|leaves no value of a Long",
        "Double|maxInclusive=NaN|the maxInclusive NaN leaves no value",
        "Decimal|enumeration=abc|the enumeration value 'abc': 'abc' is not a Decimal",
        "Date|minInclusive=yesterday|the minInclusive value 'yesterday'",
        "String|enumeration=a~default=b|the default cannot hold 'b': allowed are 'a'",
        "Relationship|enumeration=x|a relationship has no facets but minItems and maxItems",
        "String|list=true|an xs:list is multi-valued",
        "String*|minItems=3~maxItems=2|a least length or count is above the most",
    })
    void facetsAnAttributeCannotTakeAreRefused(String type, String entries, String why) {
        Replica r = withFacets(type, "", false);
        AttributeDef a = r.getAttributeDef("P.v");
        throwsWith(IllegalArgumentException.class, () -> a.setFacets(Facets.ofEntries(entries.split("~"))),
                "attribute 'P.v' (" + type.replace("*", ", multi-valued") + ") cannot take the facets", why);
        assertEquals(Facets.NONE, a.getFacets());
    }

    @org.junit.jupiter.api.Test
    void aCommitCountsListsAndTheOwnXsdBinaryAndDiffCarryFacets() throws Exception {
        Replica r = replica("f", "P: tags String*, kids Relationship*, code String, n Integer, day Date");
        r.getAttributeDef("P.tags").setMandatory(true);
        String[][] facets = {{"P.tags", "minItems=1", "maxItems=2"}, {"P.kids", "maxItems=1"},
            {"P.code", "whiteSpace=COLLAPSE", "enumeration=A B", "enumeration=C", "pattern=[A-C ]+", "minLength=1"},
            {"P.n", "minInclusive=0", "maxExclusive=256", "builtin=unsignedByte"},
            {"P.day", "minInclusive=2000-01-01", "builtin=date"}};
        for (String[] f : facets) {
            (r.getAttributeDef(f[0])).setFacets(Facets.ofEntries(java.util.Arrays.copyOfRange(f, 1, f.length)));
        }
        Model m = r.getModels().getItem("P");
        Instance x = inst(m, "code", " A\tB ", "n", 255, "day", new Date(ValueTexts.parseDate("2000-01-01T00:00:00Z")));
        assertEquals("A B", x.getValue("code"));
        Instance y = inst(m, "tags", new String[0], "kids", new Instance[] {x, x});
        throwsWith(ReplicaCommitException.class, r::commit, "mandatory attribute 'P.tags' has no value",
                "'P.tags' holds 0 values, fewer than its minItems 1", "'P.kids' holds 2 values, more than its maxItems 1");
        x.setValue("tags", new String[] {"a", "b"});
        y.setValue("tags", new String[] {"a"});
        throwsWith(IllegalStateException.class, () -> (r.getAttributeDef("P.tags"))
                .setFacets(Facets.ofEntries(new String[] {"maxItems=1"})), "instance P[#0] holds 2 values, more than its maxItems 1");
        y.setValue("kids", new Instance[] {x});
        r.commit();

        // the own XSD says them as XSD facets too: its documents validate, and a schema without the appinfo reads them back
        String xsd = r.getXsd();
        validate(xsd, r.getXml(false));
        Replica foreign = new Replica("g");
        foreign.insertSchemaString(xsd.replaceAll("(?s)<xs:appinfo>.*?</xs:appinfo>", "")
                .replaceAll("<xs:annotation>\\s*</xs:annotation>", ""));
        String[][] read = {{"P.code", "whiteSpace=COLLAPSE", "enumeration=A B", "enumeration=C", "minLength=1",
            "pattern=[A-C ]+"}, {"P.n", "minInclusive=0", "maxExclusive=256"},
            {"P.day", "minInclusive=2000-01-01T00:00:00.000Z"}, {"P.tags"}};
        for (String[] f : read) {
            assertArrayEquals(java.util.Arrays.copyOfRange(f, 1, f.length),
                    (foreign.getAttributeDef(f[0])).getFacets().entries(), f[0]);
        }
        assertEquals(3, Replica.getBinaryFromReplica(r, false)[4], "facets need version 3");
        List<String> found = new java.util.ArrayList<>();
        Diff.compare(r, Replica.readFromXmlString(r.getXml(true).replace("maxItems=2", "maxItems=3")), d -> found.add(d.toString()));
        assertEquals(1, found.size(), found.toString());
        assertTrue(found.get(0).contains("facets") && found.get(0).contains("maxItems=3"), found.toString());
        // facets no attribute could take, in a file: refused where they stand
        r.getAttributeDef("P.n").facets = Facets.ofEntries(new String[] {"pattern=a{2,1}"});
        throwsWith(ReplicaBinaryException.class, () -> Replica.getReplicaFromBinary(Replica.getBinaryFromReplica(r, false)),
                "attribute 'P.n' (Integer) cannot take the facets pattern=a{2,1}", "at offset");
        failsAt(0, () -> Replica.readFromXmlString(r.getXml(true)), "attribute 'P.n'", "whose least is above its most");
    }

    /** A document's text of a value: whitespace applied, then the patterns (of any type) checked on it. */
    @ParameterizedTest(name = "{0} ''{2}''")
    @CsvSource(delimiter = '|', value = {
        "Integer|pattern=\\d{3}|' 007 '|007",
        "Integer|pattern=\\d{3}|7|!cannot hold '7': it does not match the pattern '\\d{3}'",
        "String|whiteSpace=COLLAPSE~pattern=[a-z]+( [a-z]+)*|'  ab \t cd '|ab cd",
        "String|whiteSpace=REPLACE~pattern=[a-z]+|'a\tb'|!cannot hold 'a b': it does not match",
        "String|pattern=(a{1,20}){1,20}b|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|!cannot hold 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa': matching it against the pattern '(a{1,20}){1,20}b' takes more than 1030000 steps",
    })
    void aDocumentsLexicalFormIsCheckedAgainstThePatterns(String type, String entries, String text, String expected) {
        AttributeDef a = withFacets(type, entries, true).getAttributeDef("P.v");
        String t = text.replace("\\t", "\t");
        if (expected.startsWith("!")) {
            throwsWith(ValueRefusedException.class, () -> FacetChecks.matched(a, XsdLexical.normalise(a, t)),
                    "attribute 'P.v' " + expected.substring(1));
        } else {
            assertEquals(expected, FacetChecks.matched(a, XsdLexical.normalise(a, t)));
        }
    }
}
