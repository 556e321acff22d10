package com.velmora.tessara.bench;

import com.velmora.tessara.kdmreplica.Instance;
import com.velmora.tessara.kdmreplica.Replica;

/**
 * The cost of a user's facets on a set: {@code Instance.setValue} by name on attributes without
 * facets and on attributes with an enumeration, a pattern, bounds and a collapsed whitespace,
 * nanoseconds per set, median of the repetitions after warm-up. Printed, nothing asserted.
 *
 * <p>Usage: {@code FacetsBench [sets [repetitions]]} (default 2000000 and 7).
 */
public final class FacetsBench {
    private static final String SCHEMA = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'"
            + " xmlns:own='urn:corvexa:replica:1'>"
            + "<xs:complexType name='F'><xs:sequence>"
            + "<xs:element name='text' type='xs:string' minOccurs='0'/>"
            + "<xs:element name='number' type='xs:int' minOccurs='0'/>"
            + element("status", "string", "<xs:enumeration value='open'/><xs:enumeration value='paid'/>"
                    + "<xs:enumeration value='shipped'/><xs:enumeration value='closed'/>")
            + element("code", "string", "<xs:pattern value='[A-Z]{3}'/>")
            + element("byte", "int", "<xs:minInclusive value='0'/><xs:maxInclusive value='255'/>")
            + element("token", "string", "<xs:whiteSpace value='collapse'/>")
            + "</xs:sequence></xs:complexType></xs:schema>";

    private FacetsBench() {
    }

    private static String element(String name, String base, String facets) {
        return "<xs:element name='" + name + "' minOccurs='0'><xs:simpleType><xs:restriction base='xs:" + base + "'>"
                + facets + "</xs:restriction></xs:simpleType></xs:element>";
    }

    public static void main(String[] args) {
        int sets = args.length > 0 ? Integer.parseInt(args[0]) : 2_000_000;
        int reps = args.length > 1 ? Integer.parseInt(args[1]) : 7;
        Replica r = new Replica("bench");
        r.insertSchemaString(SCHEMA);
        Instance x = r.getModels().getItem("F").createInstance();
        Object[][] cases = {
            {"text, no facets", "text", new Object[] {"open", "paid"}},
            {"number, no facets", "number", new Object[] {7, 8}},
            {"enumeration of 4", "status", new Object[] {"open", "closed"}},
            {"pattern [A-Z]{3}", "code", new Object[] {"EUR", "USD"}},
            {"bounds 0..255", "byte", new Object[] {7, 200}},
            {"whiteSpace collapse", "token", new Object[] {"a b", "c d"}},
        };
        System.out.printf("setValue by name, %d sets, median of %d (ns per set)%n", sets, reps);
        for (Object[] c : cases) {
            String name = (String) c[1];
            Object[] values = (Object[]) c[2];
            double[] ns = new double[reps];
            for (int warm = 0; warm < 2; warm++) {
                for (int k = 0; k < reps; k++) {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < sets; i++) {
                        x.setValue(name, values[i & 1]);
                    }
                    ns[k] = (System.nanoTime() - t0) / (double) sets;
                }
            }
            java.util.Arrays.sort(ns);
            System.out.printf("  %-22s %7.1f%n", c[0], ns[reps / 2]);
        }
    }
}
