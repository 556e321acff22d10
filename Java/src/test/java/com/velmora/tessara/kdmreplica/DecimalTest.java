package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Decimal values: their texts, exactness, numeric equality, digit limits, and every codec. */
class DecimalTest {
    private static final String THIRTY = "-123456789012345678901234567890.000000000000000000000000000001";

    /** A document text, the text it is stored and written back as, or the refusal it gets. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "1.10|1.10", "-0.0|0.0", "+5|5", ".5|0.5", "5.|5", " 007.50 |7.50",
        THIRTY + "|" + THIRTY, "92233720368547758070|92233720368547758070",
        "1E3|!without an exponent", "abc|!'abc' is not a Decimal", "1.2.3|!not a Decimal", "-|!not a Decimal",
        "NaN|!not a Decimal", "0x10|!not a Decimal"})
    void textsAreReadWithTheirScaleAndNonDecimalsRefusedNamingThem(String text, String expected) {
        Replica r = replica("d", "P: v Decimal, vs Decimal*");
        String xml = "<?xml version=\"1.0\"?>\n<c:replica xmlns:c=\"" + XmlNames.NS + "\" name=\"d\">\n"
                + "<c:P id=\"p\">\n<c:v>" + text + "</c:v><c:vs>1</c:vs><c:vs>" + text + "</c:vs></c:P>\n</c:replica>";
        if (expected.startsWith("!")) {
            failsAt(4, () -> r.populatesFromXmlString(xml), "attribute 'P.v'", expected.substring(1));
            return;
        }
        r.populatesFromXmlString(xml);
        Instance p = r.findInstance("p");
        assertEquals(expected, ((BigDecimal) p.getValue("v")).toPlainString());
        assertTrue(r.getXml(false).contains("<v>" + expected + "</v>"), r.getXml(false));
        Replica back = Replica.readFromXmlString(r.getXml(true));
        assertEquals(dump(r), dump(back));
        assertEquals(expected, ((BigDecimal[]) back.findInstance("p").getValue("vs"))[1].toPlainString());
    }

    /**
     * A user's document's number texts, read the short way (up to 18 characters) or the long: a
     * decimal keeps its value and scale, a whole number its value, and a text of neither form is
     * refused either way.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource({"0", "-0.0", "+5", ".5", "5.", "007.10", "-00.000", "999999999999999999", "-99999999999999999.",
        "0.00000000000000001", "-1234567890123456789", "12345678901234567.8", "1234567890123456789.0",
        "1.2.3", ".", "+", "-.", "1e3", "1 2", "--1", "+-1", "12345678901234567.x"})
    void aDocumentsNumbersAreReadTheShortWayAsTheLong(String text) {
        AttributeDef decimal = new AttributeDef("d", AttributeType.Decimal);
        AttributeDef whole = new AttributeDef("w", AttributeType.Long);
        String t = text.endsWith(".") ? text.substring(0, text.length() - 1) : text;
        if (!t.matches("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)")) {
            assertThrows(IllegalArgumentException.class, () -> XsdLexical.parse(decimal, text));
        } else {
            assertEquals(new BigDecimal(t), XsdLexical.parse(decimal, text)); // equals: value and scale
        }
        if (text.matches("[+-]?[0-9]+") && new java.math.BigInteger(text).bitLength() < 64) {
            assertEquals(Long.parseLong(text), XsdLexical.parse(whole, text));
        } else {
            assertThrows(IllegalArgumentException.class, () -> XsdLexical.parse(whole, text));
        }
    }

    @Test
    void valuesAreExactAndSelectionAndIndexesCompareByValue() {
        Replica r = replica("d", "P: v Decimal, vs Decimal*");
        Model m = r.getModels().getItem("P");
        BigDecimal sum = new BigDecimal("0.1").add(new BigDecimal("0.2"));
        Instance a = inst(m, "v", sum, "vs", new BigDecimal[] {new BigDecimal("1.0")});
        Instance b = inst(m, "v", new BigDecimal("0.30"), "vs", new BigDecimal[] {new BigDecimal("1")});
        Instance c = inst(m, "v", new BigDecimal(THIRTY), "vs", new BigDecimal[0]);
        inst(m, "v", new BigDecimal("3E-1").negate());
        Instance e = inst(m, "v", new BigDecimal("1E+3"));
        assertEquals("0.3", ((BigDecimal) a.getValue("v")).toPlainString());
        assertEquals("1000", ((BigDecimal) e.getValue("v")).toPlainString(), "a negative scale is stored as scale 0");
        for (boolean indexed : new boolean[] {false, true}) {
            if (indexed) {
                m.createIndex("v");
                m.createIndex("vs");
            }
            assertArrayEquals(new Instance[] {a, b}, m.selectInstances("v", new BigDecimal("0.300000"), false));
            assertArrayEquals(new Instance[] {c}, m.selectInstances("v", new BigDecimal(THIRTY + "000"), false));
            assertArrayEquals(new Instance[] {a, b}, m.selectInstances("vs", new BigDecimal[] {BigDecimal.ONE}, false));
            assertArrayEquals(new Instance[] {e}, m.selectInstances("v", new BigDecimal("1000.0"), false));
        }
        for (String edge : new String[] {"1E-127", "1E-128", "9223372036854775807", "-9223372036854775809", "0.30"}) {
            b.setValue("v", new BigDecimal(edge)); // the edges of the column's compact form, under an index
            assertEquals(new BigDecimal(edge), b.getValue("v"), edge);
        }
        b.setValue("v", new BigDecimal(THIRTY)); // compact to wide, under an index
        assertArrayEquals(new Instance[] {b, c}, m.selectInstances("v", new BigDecimal(THIRTY), false));
        m.getInstances().remove(a);
        r.commit(); // the rows move down
        assertEquals(THIRTY, ((BigDecimal) b.getValue("v")).toPlainString());
        assertArrayEquals(new Instance[] {b, c}, m.selectInstances("v", new BigDecimal(THIRTY), false));
        throwsWith(IllegalArgumentException.class, () -> c.setValue("v", 0.3), "takes java.math.BigDecimal, not Double");
    }

    @Test
    void digitLimitsAreKeptOnEverySetInEveryCodecAndAtCommit() throws Exception {
        Replica r = replica("d", "P: v Decimal, vs Decimal*");
        Model m = r.getModels().getItem("P");
        Instance x = inst(m, "v", new BigDecimal("123.4"), "vs", new BigDecimal[] {new BigDecimal("1.50")});
        throwsWith(IllegalStateException.class, () -> r.getAttributeDef("v").setDigits(3, 1),
                "cannot be limited to 3 total and 1 fraction digits", "holds 123.4, which has 4 digits");
        throwsWith(IllegalArgumentException.class, () -> r.getAttributeDef("v").setDigits(2, 3), "up to the total");
        r.getAttributeDef("v").setDigits(5, 2);
        r.getAttributeDef("vs").setDigits(0, 1);
        x.setValue("v", new BigDecimal("999.9900")); // trailing zeros of the fraction do not count
        throwsWith(ValueRefusedException.class, () -> x.setValue("v", new BigDecimal("1.234")),
                "'P.v' holds 1.234, which has 3 fraction digits, more than the 2 of its fractionDigits");
        throwsWith(ValueRefusedException.class, () -> x.setValue("v", new BigDecimal("12345.6")),
                "holds 12345.6, which has 6 digits, more than the 5 of its totalDigits");
        throwsWith(ValueRefusedException.class, () -> x.setValue("vs", new BigDecimal[] {BigDecimal.ONE,
            new BigDecimal("0.25")}), "holds as element 1 0.25");
        String xsd = r.getXsd();
        assertTrue(xsd.contains("<xs:restriction base=\"xs:decimal\">"), xsd);
        assertTrue(xsd.contains("<xs:totalDigits value=\"5\"/>") && xsd.contains("<xs:fractionDigits value=\"1\"/>"), xsd);
        String xml = r.getXml(true, true);
        validate(xsd, r.getXml(false));
        Replica fromXml = Replica.readFromXmlString(xml);
        Replica fromBinary = Replica.getReplicaFromBinary(Replica.getBinaryFromReplica(r, true));
        for (Replica back : new Replica[] {fromXml, fromBinary}) {
            assertEquals(dump(r), dump(back));
            assertEquals(5, back.getAttributeDef("v").getTotalDigits());
            assertEquals(2, back.getAttributeDef("v").getFractionDigits());
            assertEquals(0, back.getAttributeDef("vs").getTotalDigits());
            assertEquals(1, back.getAttributeDef("vs").getFractionDigits());
        }
        // a schema of another origin: the facets alone
        Replica foreign = new Replica("f");
        foreign.insertSchemaString(xsd.replaceAll("<xs:appinfo>.*?</xs:appinfo>", "").replaceAll("<xs:annotation>\\s*</xs:annotation>", ""));
        assertEquals(5, foreign.getAttributeDef("v").getTotalDigits());
        assertEquals(1, foreign.getAttributeDef("vs").getFractionDigits());
        // a document may hold what the limits refuse; the commit does not take it
        Replica loose = Replica.readFromXmlString(xml.replace("<v>999.9900</v>", "<v>9.999</v>"));
        throwsWith(ReplicaCommitException.class, loose::commit, "'P.v' holds 9.999, which has 3 fraction digits");
    }

    @Test
    void binaryIsVersion2OnlyWithADecimalAndAnOldReaderIsToldTheVersion() {
        Replica plain = replica("d", "P: n Integer");
        inst(plain.getModels().getItem("P"), "n", 4);
        Replica dec = replica("d", "P: n Integer, v Decimal, vs Decimal*");
        inst(dec.getModels().getItem("P"), "n", 4, "v", new BigDecimal(THIRTY), "vs",
                new BigDecimal[] {new BigDecimal("-0.00"), new BigDecimal("12.5")});
        for (boolean compressed : new boolean[] {false, true}) {
            assertEquals(1, Replica.getBinaryFromReplica(plain, compressed)[4]);
            byte[] b = Replica.getBinaryFromReplica(dec, compressed);
            assertEquals(2, b[4]);
            assertEquals(dump(dec), dump(Replica.getReplicaFromBinary(b, compressed)));
        }
        // version 1 has no code for a Decimal; a version-2 header on a reader of version 1 is what BinaryHostileTest covers
        byte[] payload = payloadOf(Replica.getBinaryFromReplica(dec, false), false);
        refused(seal(payload, false), false, 1, "unknown type code 8 of attribute 'v' of class 'P' (type Decimal needs version 2,"
                + " the file is version 1)");
        byte[] bad = new String(payload, StandardCharsets.ISO_8859_1).replace("12.5", "1e.5")
                .getBytes(StandardCharsets.ISO_8859_1);
        refused(BinaryCodec.frame(bad, bad.length, false, 2), false, 1, "'1e.5' is not a Decimal");
    }
}
