// Streaming of compiled modules. Layout (little-endian):
//   OFFSET SIZE DESCRIPTION
//   0      6    magic "VORPAS"
//   6      4    format version (Module::kFormatVersion); other versions are refused
//   10     ...  units, procedures (name, parameters, result, frame, code, lines,
//               locals), constants, layouts, globals, imports, classes; every
//               list is a uint32 count followed by its items, strings are a
//               uint32 length and bytes
#include "pascal/module.hpp"

#include <algorithm>
#include <cstring>

#include "core/exceptions.hpp"
#include "pascal/peephole.hpp"

namespace vor::pascal {

namespace {

// Appends fields to one growing byte string; Save drives it, and Reader takes the same fields back
// in the same order. Nothing in the stream says what a field is, so a put here and the matching
// get in Load must be changed together, along with Module::kFormatVersion.
class Writer {
public:
    std::string out;
    // Also used for bool fields: true goes out as the byte 1 and false as 0.
    void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void F64(double v) { Raw(&v, 8); }
    // The length goes first, so a string may hold zero bytes. "abc" takes 7 bytes: 4 for the
    // length 3, then the characters. An empty string takes 4.
    void Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        out += s;
    }
    // Copies the bytes as they lie in memory, so the numbers come out in the machine's own byte
    // order, which is the documented layout on a little-endian machine.
    void Raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
};

// A cursor over the compiled bytes that checks the remaining length before it reads and throws
// when too little is left. It holds a view, so the bytes must outlive it; the strings it returns
// are copies.
class Reader {
public:
    explicit Reader(std::string_view d) : d_(d) {}
    // pos_ stays at or below the size, so the subtraction cannot wrap. Testing pos_ + n > size
    // instead could overflow for a huge n.
    void Need(size_t n) {
        if (d_.size() - pos_ < n) throw Exception("Invalid compiled code: unexpected end");
    }
    uint8_t U8() {
        Need(1);
        return static_cast<uint8_t>(d_[pos_++]);
    }
    // T must be trivially copyable. The bytes are copied with memcpy because pos_ may be at an
    // address that is not aligned for T.
    template <class T> T Get() {
        Need(sizeof(T));
        T v;
        std::memcpy(&v, d_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    uint16_t U16() { return Get<uint16_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    int64_t I64() { return Get<int64_t>(); }
    double F64() { return Get<double>(); }
    // The length comes from the input, so it is checked against what is left before substr copies
    // anything; a false length throws and allocates nothing.
    std::string Str() {
        uint32_t n = U32();
        Need(n);
        std::string s(d_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    // Reads a list count and refuses one that the remaining bytes cannot hold, before the caller
    // loops or allocates by it. itemMin is a lower bound for the bytes of one item; set higher
    // than the smallest real item, it would refuse good modules. With 20 bytes left and itemMin 8,
    // a count of 2 passes (16) and 3 is refused (24).
    uint32_t Count(size_t itemMin = 1) {
        uint32_t n = U32();
        // The product is formed in 64 bits: a 32-bit one could wrap to a small number and let a
        // huge count through.
        if (static_cast<uint64_t>(n) * itemMin > d_.size() - pos_)
            throw Exception("Invalid compiled code: bad count");
        return n;
    }
    // Load asks this after the last list, to tell a complete module from one with bytes left over.
    bool End() const { return pos_ == d_.size(); }

private:
    std::string_view d_;
    size_t pos_ = 0;
};

// Shared by the parameters of procedures and of imports; GetParam mirrors it field by field. With
// both strings empty a parameter takes 14 bytes.
void PutParam(Writer& w, const ProcParam& p) {
    w.Str(p.name);
    w.U8(static_cast<uint8_t>(p.mode));
    w.U8(static_cast<uint8_t>(p.kind));
    w.Str(p.typeName);
    w.I32(p.layout);
}

ProcParam GetParam(Reader& r) {
    ProcParam p;
    p.name = r.Str();
    // ParamMode has four values, 0 to 3, so the mask turns any byte into a valid one.
    p.mode = static_cast<ParamMode>(r.U8() & 3);
    // A byte above VKind::Proc is lowered to it instead of being refused, so the enum holds no
    // value past that one. The other kinds read in Load are treated alike.
    p.kind = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
    p.typeName = r.Str();
    p.layout = r.I32();
    return p;
}

} // namespace

// Writes the lists in the order in which Load reads them. It checks nothing itself: the module
// must already keep the rules of Validate, or Load will refuse the result.
std::string Module::Save() const {
    Writer w;
    w.Raw("VORPAS", 6);
    w.U32(kFormatVersion);
    w.U32(static_cast<uint32_t>(units.size()));
    for (auto& u : units)
        w.Str(u);
    w.U32(static_cast<uint32_t>(procs.size()));
    for (auto& p : procs) {
        w.Str(p.name);
        w.U32(static_cast<uint32_t>(p.params.size()));
        for (auto& pp : p.params)
            PutParam(w, pp);
        w.U8(p.isFunction);
        w.U8(static_cast<uint8_t>(p.resultKind));
        w.Str(p.resultType);
        w.I32(p.resultLayout);
        w.U16(p.frameSize);
        w.U8(p.managed);
        w.U16(p.firstTemp);
        w.U32(static_cast<uint32_t>(p.managedLocals.size()));
        for (auto r : p.managedLocals)
            w.U16(r);
        w.U32(static_cast<uint32_t>(p.code.size()));
        // Instructions go out as their 8 raw bytes (opcode, A, B, C), so the shape of Instr is
        // part of the format.
        for (auto& in : p.code)
            w.Raw(&in, sizeof(in));
        // No count of its own is written: Load takes as many line entries as there are
        // instructions. If the two lists differed in length, everything after them would be read
        // out of place.
        for (auto& l : p.lines) {
            w.U16(l.unit);
            w.U16(l.col);
            w.U32(l.row);
        }
        w.U32(static_cast<uint32_t>(p.locals.size()));
        for (auto& l : p.locals) {
            w.Str(l.name);
            w.U16(l.reg);
            w.U8(static_cast<uint8_t>(l.kind));
            w.Str(l.typeName);
            w.U8(l.byRef);
        }
    }
    w.U32(static_cast<uint32_t>(kints.size()));
    for (auto v : kints)
        w.I64(v);
    w.U32(static_cast<uint32_t>(kfloats.size()));
    for (auto v : kfloats)
        w.F64(v);
    w.U32(static_cast<uint32_t>(kstrings.size()));
    for (auto& s : kstrings)
        w.Str(s);
    w.U32(static_cast<uint32_t>(layouts.size()));
    for (auto& l : layouts) {
        w.U8(static_cast<uint8_t>(l.kind));
        w.U32(static_cast<uint32_t>(l.fields.size()));
        // fields and sub run in parallel, one sub entry for each field, so they share one count
        // and are written in pairs of 5 bytes.
        for (size_t i = 0; i < l.fields.size(); ++i) {
            w.U8(static_cast<uint8_t>(l.fields[i]));
            w.I32(l.sub[i]);
        }
        w.U8(static_cast<uint8_t>(l.elem));
        w.I32(l.elemSub);
        w.I32(l.count);
        w.I64(l.low);
    }
    w.U32(static_cast<uint32_t>(globals.size()));
    for (auto& g : globals) {
        w.Str(g.name);
        w.U8(static_cast<uint8_t>(g.kind));
        w.Str(g.typeName);
        w.I32(g.layout);
        w.U8(g.hostVar);
    }
    w.U32(static_cast<uint32_t>(imports.size()));
    for (auto& im : imports) {
        w.U8(static_cast<uint8_t>(im.kind));
        w.Str(im.cls);
        w.Str(im.name);
        w.Str(im.decl);
        w.U32(static_cast<uint32_t>(im.params.size()));
        for (auto& pp : im.params)
            PutParam(w, pp);
        w.U8(im.isFunction);
        w.U8(static_cast<uint8_t>(im.resultKind));
        w.Str(im.resultType);
    }
    w.U32(static_cast<uint32_t>(classes.size()));
    for (auto& c : classes)
        w.Str(c);
    // The string is returned whole; an empty module still yields the magic, the version and a zero
    // count for each of the lists.
    return w.out;
}

// Checks what the VM relies on: operand registers inside the frame, jumps
// inside the code, constant and import indexes in range.
static void Validate(const Module& m) {
    // Throws, so it does not come back: a later check in the same case may rely on those before
    // it, such as using an index that has just been tested.
    auto bad = [](const char* what) { throw Exception(std::string("Invalid compiled code: ") + what); };
    // Procedure 0 initialises the globals; at least one more has to follow it.
    if (m.procs.size() < 2) bad("missing procedures");
    // a layout refers only to layouts before it, so nesting cannot loop
    for (size_t li = 0; li < m.layouts.size(); ++li) {
        const Layout& l = m.layouts[li];
        // Code that walks fields and sub side by side needs them equally long.
        if (l.sub.size() != l.fields.size()) bad("layout");
        // A negative number passes, as -1 stands for no layout. Layout 3 may name 0, 1 or 2, but
        // not itself or 4.
        for (auto s : l.sub)
            if (s >= static_cast<int32_t>(li)) bad("layout");
        if (l.elemSub >= static_cast<int32_t>(li)) bad("layout");
        // The limit is 16777216 elements, which bounds what a single static array in a loaded
        // module can ask for.
        if (l.count < 0 || l.count > (1 << 24)) bad("layout");
    }
    for (auto& gl : m.globals)
        if (gl.layout >= static_cast<int32_t>(m.layouts.size())) bad("global");
    uint16_t maxFrame = 0; // a nested routine reaches into the frames of the routines around it
    for (auto& p : m.procs)
        maxFrame = std::max(maxFrame, p.frameSize);
    for (auto& p : m.procs) {
        // With RET as the last word, execution that goes on to the next instruction cannot run off
        // the end of the code.
        if (p.code.empty() || p.code.back().op != Op::RET) bad("procedure end");
        if (p.lines.size() != p.code.size()) bad("line table");
        // One register is needed besides those of the parameters: with 3 parameters the frame has
        // at least 4.
        if (p.frameSize < p.params.size() + 1) bad("frame");
        for (auto r : p.managedLocals)
            if (r >= p.frameSize) bad("register");
        // Equal to frameSize is allowed: the procedure then has no temporaries.
        if (p.firstTemp > p.frameSize) bad("frame");
        if (p.resultLayout >= static_cast<int32_t>(m.layouts.size())) bad("layout");
        for (auto& pp : p.params)
            if (pp.layout >= static_cast<int32_t>(m.layouts.size())) bad("layout");
        for (auto& l : p.locals)
            if (l.reg >= p.frameSize) bad("register");
        const auto n = static_cast<int64_t>(p.code.size());
        // Goes through the code word by word, also through the words that belong to a fused
        // instruction before them, so a jump into the middle of such a group lands on a checked
        // instruction.
        for (int64_t i = 0; i < n; ++i) {
            const Instr& in = p.code[static_cast<size_t>(i)];
            // Must come before the switch: Load copies opcodes as raw 16-bit values, and an
            // unknown one would otherwise fall into the default case and pass as a three-register
            // instruction.
            if (static_cast<uint16_t>(in.op) >= static_cast<uint16_t>(Op::Count_)) bad("opcode");
            auto reg = [&](uint16_t r) {
                if (r >= p.frameSize) bad("register");
            };
            // Offsets count from the instruction after the jump, so the target is i + 1 + off. At
            // i = 5 in code of 10 words, -6 goes to word 0 and 3 to word 9; -7 and 4 are refused.
            auto target = [&](int64_t off) {
                int64_t t = i + 1 + off;
                if (t < 0 || t >= n) bad("jump");
            };
            // Takes a signed value because Bx is signed: a negative index is refused here instead
            // of turning into a huge unsigned one.
            auto index = [&](int64_t x, size_t size) {
                if (x < 0 || static_cast<uint64_t>(x) >= size) bad("index");
            };
            switch (in.op) {
            case Op::NOP:
            case Op::RET:
            case Op::POPTRY:
            case Op::FINRET:
            case Op::EXCEND:
            case Op::RERAISE:
            case Op::LINE:
                break;
            case Op::CLEAR:
            case Op::CHKOBJ:
            case Op::FREEOBJ:
            case Op::RAISE:
                reg(in.a);
                break;
            case Op::MOVE:
            case Op::MOVEM:
            case Op::MOVEREC:
            case Op::NEGI:
            case Op::NOTI:
            case Op::NOTB:
            case Op::NEGF:
            case Op::I2F:
            case Op::I2C:
            case Op::C2F:
            case Op::F2C:
            case Op::CH2S:
            case Op::APPEND:
            case Op::LENS:
            case Op::LENA:
            case Op::SETLENS:
            case Op::ADDRR:
            case Op::LDREF:
            case Op::LDREFM:

            case Op::STREF:
            case Op::STREFM:
            case Op::STREFREC:
            case Op::SETBIT:
                reg(in.a);
                reg(in.b);
                break;
            case Op::LOADI:
                reg(in.a);
                break;
            case Op::LOADK:
                reg(in.a);
                index(in.Bx(), m.kints.size());
                break;
            case Op::LOADF:
                reg(in.a);
                index(in.Bx(), m.kfloats.size());
                break;
            case Op::LOADS:
                reg(in.a);
                index(in.Bx(), m.kstrings.size());
                break;
            case Op::ERROR:
                index(in.Bx(), m.kstrings.size());
                break;
            case Op::NEWVAL:
                reg(in.a);
                index(in.Bx(), m.layouts.size());
                // A dynamic array has no fixed size to create from its layout; NEWARR and SETLENA,
                // which take a length, demand the opposite kind.
                if (m.layouts[static_cast<size_t>(in.Bx())].kind == Layout::Kind::DynArray) bad("layout");
                break;
            case Op::GETG:
            case Op::GETGM:
            case Op::SETG:
            case Op::SETGM:
            case Op::SETGREC:

            case Op::ADDRG:
                reg(in.a);
                index(in.Bx(), m.globals.size());
                break;
            case Op::TRUNCI:
                reg(in.a);
                reg(in.b);
                // The low byte is the width, 1 to 63, and bit 8 asks for sign extension: 0x108 is
                // signed 8 bits. A width of 0 or 64 and more does not fit the narrowing of a
                // 64-bit value.
                if ((in.c & 0xFF) == 0 || (in.c & 0xFF) > 63) bad("operand");
                break;
            // C is a literal here, or unused by ADDTO, so it must not be tested as a register.
            case Op::ADDIK:
            case Op::MULIK:
            case Op::ADDTO:
                reg(in.a);
                reg(in.b);
                break;
            case Op::GEJEQ:
            case Op::GEJNE:
            case Op::GEJLT:
            case Op::GEJLE:
            case Op::GEJGT:
            case Op::GEJGE:
            case Op::GRJEQ:
            case Op::GRJNE:
            case Op::GRJLT:
            case Op::GRJLE:
            case Op::GRJGT:
            case Op::GRJGE:
                // the jump it does is the next word, checked as an instruction of its own
                reg(in.a);
                reg(in.b);
                reg(in.c);
                // The VM performs the jump together with the fetch, so the next word has to be the
                // matching jump and test the very register fetched into. The bound is tested
                // first, as the rest reads that word.
                if (i + 1 >= n || p.code[static_cast<size_t>(i + 1)].op != JumpOfFused(in.op) ||
                    p.code[static_cast<size_t>(i + 1)].a != in.a)
                    bad("operand");
                break;
            case Op::IGEJEQ:
            case Op::IGEJNE:
            case Op::IGEJLT:
            case Op::IGEJLE:
            case Op::IGEJGT:
            case Op::IGEJGE:
            case Op::IGRJEQ:
            case Op::IGRJNE:
            case Op::IGRJLT:
            case Op::IGRJLE:
            case Op::IGRJGT:
            case Op::IGRJGE:
                // the fetch it does is the next word, whose index is this add's
                // result; that word is checked as an instruction of its own
                reg(in.a);
                reg(in.b);
                // Here the links chain: this word vouches for the fused fetch after it, and that
                // fetch, when the loop comes to it, vouches for its own jump. C of this word is
                // the literal added, hence no register check for it.
                if (i + 1 >= n || p.code[static_cast<size_t>(i + 1)].op != FusedFetchOfStep(in.op) ||
                    p.code[static_cast<size_t>(i + 1)].c != in.a)
                    bad("operand");
                break;
            case Op::WGEJEQ:
            case Op::WGEJNE:
            case Op::WGEJLT:
            case Op::WGEJLE:
            case Op::WGEJGT:
            case Op::WGEJGE:
            case Op::WGRJEQ:
            case Op::WGRJNE:
            case Op::WGRJLT:
            case Op::WGRJLE:
            case Op::WGRJGT:
            case Op::WGRJGE: {
                // the four words after it are checked as instructions of their own
                reg(in.a);
                reg(in.b);
                reg(in.c);
                // The length test must stay on the left: IsWhileScan gets a pointer to this word
                // and needs the four after it to exist. In code of 10 words the last place for
                // such an instruction is word 5.
                if (i + 4 >= n || !IsWhileScan(&in, FusedOfWhile(in.op))) bad("operand");
                break;
            }
            case Op::SWAPE:
            case Op::SWAPER:
                // the three words after it are checked as instructions of their own
                reg(in.a);
                reg(in.b);
                reg(in.c);
                // As with the loop scan, the bound comes first, because IsSwap looks at this word
                // and the three that follow.
                if (i + 3 >= n || !IsSwap(&in, FetchOfSwap(in.op))) bad("operand");
                break;
            case Op::MULK:
            case Op::DIVK:
            case Op::MODK:
                reg(in.a);
                reg(in.b);
                index(in.c, m.kints.size());
                // The division by a constant relies on this check: 0 has no quotient, and -1
                // overflows for the lowest 64-bit integer. Multiplying has no such values, so MULK
                // is exempt. The index check above makes reading the constant valid.
                if (in.op != Op::MULK && (m.kints[in.c] == 0 || m.kints[in.c] == -1)) bad("operand");
                break;
            case Op::DIVP:
            case Op::MODP:
                reg(in.a);
                reg(in.b);
                // DIVP may use bits 0 to 5 for the exponent and bit 8 for a negative divisor:
                // 0x103 means div -8. MODP has no sign bit, so its C is a plain exponent up to 63.
                if ((in.c & ~0x13Fu) != 0 || (in.op == Op::MODP && in.c > 63)) bad("operand");
                break;
            case Op::MOVE2:
                // Writes two neighbouring registers, so the higher one is tested. The sum is an
                // int: with A = 65535 it gives 65536 and is refused, where 16 bits would wrap to
                // 0.
                if (in.a + 1 >= p.frameSize) bad("register");
                reg(in.b);
                reg(in.c);
                break;
            case Op::TOVAR:
            case Op::FROMVAR:
                reg(in.a);
                reg(in.b);
                // C is a value kind and not a register.
                if (in.c > static_cast<uint16_t>(VKind::Proc)) bad("operand");
                break;
            case Op::VARITH:
            case Op::GETEF:
            case Op::SETEF:
                reg(in.a);
                reg(in.b);
                reg(in.c);
                // The extra operand, an operator or a field number, travels in the next word. It
                // has to be a NOP, so that running into it as an instruction does nothing.
                if (i + 1 >= n || p.code[static_cast<size_t>(i + 1)].op != Op::NOP) bad("operand");
                break;
            case Op::SETLENA:
            case Op::NEWARR:
                reg(in.a);
                reg(in.b);
                index(in.c, m.layouts.size());
                if (m.layouts[in.c].kind != Layout::Kind::DynArray) bad("layout");
                break;
            case Op::GETF:
            case Op::GETFM:

            case Op::ADDRF:
                reg(in.a);
                reg(in.b);
                break;
            case Op::SETF:
            case Op::SETFM:
            case Op::SETFREC:
                reg(in.a);
                reg(in.c);
                break;
            case Op::JMP:
            case Op::FINCALL:
                target(in.Bx());
                break;
            case Op::JT:
            case Op::JF:
                reg(in.a);
                target(in.Bx());
                break;
            case Op::TRY:
                // A packs two things: bit 0 tells finally from except, and the rest is the first
                // register the handler clears. A = 9 means finally, clearing from register 4. That
                // register may equal frameSize, which leaves nothing to clear.
                if ((in.a >> 1) > p.frameSize) bad("operand");
                target(in.Bx());
                break;
            case Op::JEQI:
            case Op::JNEI:
            case Op::JLTI:
            case Op::JLEI:
            case Op::JGTI:
            case Op::JGEI:
            case Op::FORI:
            case Op::FORD:
                reg(in.a);
                reg(in.b);
                target(in.sC());
                break;
            case Op::JEQIK:
            case Op::JNEIK:
            case Op::JLTIK:
            case Op::JLEIK:
            case Op::JGTIK:
            case Op::JGEIK:
                // B is the literal compared with, so only A is a register; in the KT forms below B
                // is an index into the integer constants.
                reg(in.a);
                target(in.sC());
                break;
            case Op::JEQKT:
            case Op::JNEKT:
            case Op::JLTKT:
            case Op::JLEKT:
            case Op::JGTKT:
            case Op::JGEKT:
                reg(in.a);
                index(in.b, m.kints.size());
                target(in.sC());
                break;
            case Op::CALL:
                reg(in.a);
                index(in.Bx(), m.procs.size());
                break;
            case Op::CALLPTR:
                reg(in.a);
                reg(in.b);
                break;
            case Op::LOADPROC:
                reg(in.a);
                index(in.Bx(), m.procs.size());
                break;
            // Operands by use: A takes the result, B is the first argument register and C the
            // import.
            case Op::HCALL: {
                reg(in.a);
                index(in.c, m.imports.size());
                const ImportRef& im = m.imports[in.c];
                bool member = im.kind == ImportRef::Kind::Method || im.kind == ImportRef::Kind::Getter ||
                              im.kind == ImportRef::Kind::Setter;
                // The arguments lie in consecutive registers from B, with the object in front for
                // members. A method with 2 parameters and B = 4 uses registers 4, 5 and 6, so the
                // frame needs at least 7.
                if (in.b + im.params.size() + (member ? 1 : 0) > p.frameSize) bad("register");
                // A constructor call also needs the class to create: its index is in A of the NOP
                // that follows.
                if (im.kind == ImportRef::Kind::Constructor) {
                    if (i + 1 >= n || p.code[static_cast<size_t>(i + 1)].op != Op::NOP) bad("operand");
                    index(p.code[static_cast<size_t>(i + 1)].a, m.classes.size());
                }
                break;
            }
            case Op::ISCLS:
            case Op::ASCLS:
                reg(in.a);
                reg(in.b);
                index(in.c, m.classes.size());
                break;
            case Op::EXCON:
                reg(in.a);
                index(in.b, m.classes.size());
                target(in.sC());
                break;
            case Op::ADDRUP:
                reg(in.a);
                reg(in.b);
                // The slot belongs to the frame of an enclosing routine, not to this one, so it is
                // measured against the largest frame in the module instead of p.frameSize.
                if (in.c >= maxFrame) bad("register");
                break;
            case Op::BSETBIT:
            case Op::SETWIDEN:
            case Op::TRUNCS:
                reg(in.a);
                reg(in.b);
                break;
            // An opcode without a case of its own ends up here. A new one whose operands include a
            // literal, an index or a jump needs its own case, or that operand is tested as a
            // register.
            default: // three registers
                reg(in.a);
                reg(in.b);
                reg(in.c);
            }
        }
    }
    (void)m;
}

// Rebuilds a module in the order of Save, then has Validate check it as a whole. A failure on the
// way throws, so the caller gets a complete module or none.
Module Module::Load(std::string_view bytes) {
    Reader r(bytes);
    // Covers the 6 bytes of magic and the 4 of the version; shorter input is reported as an
    // unexpected end, whatever it contains.
    r.Need(10);
    std::string magic;
    for (int i = 0; i < 6; ++i)
        magic += static_cast<char>(r.U8());
    if (magic != "VORPAS") throw Exception("Invalid compiled code: not a script module");
    uint32_t ver = r.U32();
    // Tested before any list is read, since the meaning of the bytes that follow depends on the
    // version.
    if (ver != kFormatVersion)
        throw Exception("Compiled code of another engine version (" + std::to_string(ver) + ", expected " +
                        std::to_string(kFormatVersion) + ")");
    Module m;
    // Count runs once, and n-- is tested before each pass, so a count of 0 skips the body. The
    // loops below work the same way.
    for (uint32_t n = r.Count(4); n--;)
        m.units.push_back(r.Str());
    for (uint32_t n = r.Count(8); n--;) {
        Proc p;
        p.name = r.Str();
        for (uint32_t k = r.Count(8); k--;)
            p.params.push_back(GetParam(r));
        p.isFunction = r.U8();
        p.resultKind = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
        p.resultType = r.Str();
        p.resultLayout = r.I32();
        p.frameSize = r.U16();
        p.managed = r.U8();
        p.firstTemp = r.U16();
        for (uint32_t k = r.Count(2); k--;)
            p.managedLocals.push_back(r.U16());
        // An instruction takes 8 bytes and its line entry another 8, so 16 per item covers both
        // lists, and both resizes below are bounded by the input length.
        uint32_t nc = r.Count(16);
        p.code.resize(nc);
        for (auto& in : p.code)
            in = r.Get<Instr>();
        p.lines.resize(nc);
        for (auto& l : p.lines) {
            l.unit = r.U16();
            l.col = r.U16();
            l.row = r.U32();
        }
        for (uint32_t k = r.Count(8); k--;) {
            LocalInfo l;
            l.name = r.Str();
            l.reg = r.U16();
            l.kind = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
            l.typeName = r.Str();
            l.byRef = r.U8();
            p.locals.push_back(std::move(l));
        }
        m.procs.push_back(std::move(p));
    }
    for (uint32_t n = r.Count(8); n--;)
        m.kints.push_back(r.I64());
    for (uint32_t n = r.Count(8); n--;)
        m.kfloats.push_back(r.F64());
    for (uint32_t n = r.Count(4); n--;)
        m.kstrings.push_back(r.Str());
    for (uint32_t n = r.Count(1); n--;) {
        Layout l;
        // The remainder maps any byte to 0, 1 or 2; unlike the clamped kinds, a larger byte wraps
        // round.
        l.kind = static_cast<Layout::Kind>(r.U8() % 3);
        for (uint32_t k = r.Count(5); k--;) {
            l.fields.push_back(
                static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc))));
            l.sub.push_back(r.I32());
        }
        l.elem = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
        l.elemSub = r.I32();
        l.count = r.I32();
        l.low = r.I64();
        m.layouts.push_back(std::move(l));
    }
    for (uint32_t n = r.Count(4); n--;) {
        GlobalInfo g;
        g.name = r.Str();
        g.kind = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
        g.typeName = r.Str();
        g.layout = r.I32();
        g.hostVar = r.U8();
        m.globals.push_back(std::move(g));
    }
    for (uint32_t n = r.Count(4); n--;) {
        ImportRef im;
        im.kind = static_cast<ImportRef::Kind>(
            std::min<uint8_t>(r.U8(), static_cast<uint8_t>(ImportRef::Kind::External)));
        im.cls = r.Str();
        im.name = r.Str();
        im.decl = r.Str();
        for (uint32_t k = r.Count(8); k--;)
            im.params.push_back(GetParam(r));
        im.isFunction = r.U8();
        im.resultKind = static_cast<VKind>(std::min<uint8_t>(r.U8(), static_cast<uint8_t>(VKind::Proc)));
        im.resultType = r.Str();
        m.imports.push_back(std::move(im));
    }
    for (uint32_t n = r.Count(4); n--;)
        m.classes.push_back(r.Str());
    // Bytes left over mean that the reader and the data disagree about the layout, even if each
    // field could be read.
    if (!r.End()) throw Exception("Invalid compiled code: trailing bytes");
    // Has to wait until here: the code comes early in the stream, but its indexes point into
    // constants, layouts, globals, imports and classes that are read after it.
    Validate(m);
    return m;
}

// Searches from the front, so the first match wins if names repeat. The result is an index into
// procs, the same number that CALL and LOADPROC use.
int Module::FindProc(std::string_view name) const {
    if (IsNestedProcName(name)) return -1; // reached only through its enclosing routine
    // compared as UpperName would, without making upper-case copies
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (size_t i = 0; i < procs.size(); ++i) {
        const std::string& proc = procs[i].name;
        // Unequal lengths cannot match, and the loop below relies on equal ones: it bounds k by
        // proc alone while indexing both names.
        if (proc.size() != name.size()) continue;
        size_t k = 0;
        while (k < proc.size() && upper(proc[k]) == upper(name[k]))
            ++k;
        // k reaches the end only when no character differed; a mismatch stops the loop earlier.
        if (k == proc.size()) return static_cast<int>(i);
    }
    return -1;
}

} // namespace vor::pascal

namespace vor::pascal {

// Prints the operands as stored, without decoding them by opcode. The index in front is the one
// jump targets are counted in.
std::string Disassemble(const Module& m, int proc) {
    std::string out;
    // at() throws std::out_of_range for a bad number; a negative one becomes a huge size_t and is
    // caught the same way.
    const Proc& p = m.procs.at(static_cast<size_t>(proc));
    for (size_t i = 0; i < p.code.size(); ++i) {
        const Instr& in = p.code[i];
        // B and C appear as unsigned halves: a short jump of -1 shows as 65535 in C, and a Bx of
        // -1 as 65535 in both.
        out += std::to_string(i) + "\t" + OpName(in.op) + " " + std::to_string(in.a) + " " +
               std::to_string(in.b) + " " + std::to_string(in.c) + "\n";
    }
    return out;
}

} // namespace vor::pascal
