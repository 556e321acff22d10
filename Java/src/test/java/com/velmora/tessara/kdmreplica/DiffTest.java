package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.inst;
import static org.junit.jupiter.api.Assertions.*;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Diff: each kind of difference, matching by identifier and by position, how values compare, the stop. */
class DiffTest {
    /** Part (identified) with a reference, its subclass Bolt, and Loose (no identifiers, matched by position). */
    private static Replica replica(String name, Consumer<Replica> change) {
        Replica r = Fx.replica(name, "Part: qty Integer, w Double, name String, tags String*, ref Relationship; Bolt(Part): d Double;"
                + " Loose: v Integer");
        Model parts = r.getModels().getItem("Part");
        Instance p1 = inst(parts, "qty", 1, "w", Double.NaN, "name", "größe", "tags", new String[] {"a", "b"});
        Instance p2 = inst(parts, "qty", 2, "w", 0.0, "ref", p1);
        p1.setID("p1");
        p2.setID("p2");
        p1.setValue("ref", p2);
        inst(r.getModels().getItem("Bolt"), "d", 6.0).setID(new byte[] {1, 2, 3});
        inst(r.getModels().getItem("Loose"), "v", 10);
        inst(r.getModels().getItem("Loose"), "v", 11);
        change.accept(r);
        return r;
    }

    private static Instance part(Replica r, String id) {
        return r.getModels().getItem("Part").findInstance(id);
    }

    static Stream<Arguments> cases() {
        return Stream.of(
            Arguments.of("equal", (Consumer<Replica>) r -> { }, List.of()),
            Arguments.of("class added", (Consumer<Replica>) r -> Fx.addClass(r, "Nut", null),
                    List.of("class added: Nut")),
            Arguments.of("class removed, its instances only in a", (Consumer<Replica>) r -> r.getModels().remove("Bolt"),
                    List.of("class removed: Bolt", "instance only in a: Bolt id=AQID")),
            Arguments.of("class changed", (Consumer<Replica>) r -> r.getClassDef("Part").setQKAComment("new"),
                    List.of("class changed: Part comment:  -> new")),
            Arguments.of("attribute added", (Consumer<Replica>) r -> Fx.addAttr(r.getModels().getItem("Loose"), "u",
                    AttributeType.String, false), List.of("attribute added: Loose.u")),
            Arguments.of("attribute removed", (Consumer<Replica>) r -> r.getClassDef("Loose").getAttributes().remove(0),
                    List.of("attribute removed: Loose.v")),
            Arguments.of("attribute changed: values of another type are not compared", (Consumer<Replica>) r -> {
                AttributeDefList l = r.getClassDef("Bolt").getAttributes();
                l.remove(0);
                l.add(new AttributeDef("d", AttributeType.Integer));
            }, List.of("attribute changed: Bolt.d type: Double -> Integer")),
            Arguments.of("attribute property changed", (Consumer<Replica>) r -> r.getAttributeDef("Part.qty").setLength(3),
                    List.of("attribute changed: Part.qty length: 0 -> 3")),
            Arguments.of("instance only in a, by identifier (and a reference to it)", (Consumer<Replica>) r ->
                    part(r, "p2").setID("p3"), List.of("value differs: Part.ref id=p1: Part[id=\"p2\"] -> Part[id=\"p3\"]",
                    "instance only in a: Part id=p2", "instance only in b: Part id=p3")),
            Arguments.of("instance only in b, by position", (Consumer<Replica>) r -> inst(r.getModels().getItem("Loose"),
                    "v", 12), List.of("instance only in b: Loose #2")),
            Arguments.of("value by identifier, whatever the position", (Consumer<Replica>) r -> {
                Instance p1 = part(r, "p1");
                r.getModels().getItem("Part").getInstances().remove(p1); // p2 moves to position 0
                Instance again = inst(r.getModels().getItem("Part"), "qty", 5, "w", Double.NaN, "name", "größe", "tags",
                        new String[] {"a", "b"}, "ref", part(r, "p2"));
                again.setID("p1");
                part(r, "p2").setValue("ref", again);
            }, List.of("value differs: Part.qty id=p1: 1 -> 5")),
            Arguments.of("value by position", (Consumer<Replica>) r -> r.getModels().getItem("Loose").getInstances()
                    .getItem(1).clearValue("v"), List.of("value differs: Loose.v #1: 11 -> (no value)")),
            Arguments.of("text", (Consumer<Replica>) r -> part(r, "p1").setValue("name", "größer"),
                    List.of("value differs: Part.name id=p1: größe -> größer")),
            Arguments.of("list element", (Consumer<Replica>) r -> part(r, "p1").setValue("tags", new String[] {"a", "c"}),
                    List.of("value differs: Part.tags id=p1: [\"a\", \"b\"] -> [\"a\", \"c\"]")),
            Arguments.of("doubles by bits: -0.0 is not 0.0", (Consumer<Replica>) r -> part(r, "p2").setValue("w", -0.0),
                    List.of("value differs: Part.w id=p2: 0.0 -> -0.0")),
            Arguments.of("reference by its target's identifier", (Consumer<Replica>) r -> part(r, "p1").setValue("ref",
                    part(r, "p1")), List.of("value differs: Part.ref id=p1: Part[id=\"p2\"] -> Part[id=\"p1\"]")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void findsEachKindOfDifference(String name, Consumer<Replica> change, List<String> expected) {
        Replica a = replica("a", r -> { });
        Replica b = replica("b", change);
        List<String> found = new ArrayList<>();
        assertTrue(Diff.compare(a, b, d -> found.add(d.toString())));
        assertEquals(expected, found);
    }

    @Test
    void matchTellsHowAndTheConsumerStopsTheWalk() {
        Replica a = replica("a", r -> { });
        Replica b = replica("b", r -> {
            part(r, "p1").setValue("qty", 7);
            r.getModels().getItem("Loose").getInstances().getItem(0).setValue("v", 7);
        });
        List<Diff.Difference> found = new ArrayList<>();
        assertTrue(Diff.compare(a, b, found::add));
        assertEquals(List.of(Diff.Match.IDENTIFIER, Diff.Match.POSITION), found.stream().map(Diff.Difference::getMatch)
                .collect(java.util.stream.Collectors.toList()));
        assertEquals("p1", found.get(0).getIdentifier());
        assertEquals(0, found.get(1).getPositionB());
        int[] seen = {0};
        assertFalse(Diff.compare(a, b, d -> ++seen[0] < 1));
        assertEquals(1, seen[0]);
        assertTrue(Diff.compare(a, a, d -> fail("a replica differs from itself: " + d)));
    }
}
