#!/usr/bin/perl
# markdown_to_text.pl < MARKDOWN > TEXT: turns Markdown (UTF-8) into plain text
# for Notepad, as a reader of the text would have written it:
#   # Heading                 Heading, underlined with = (## with -, ### and
#                             deeper with .)
#   **bold**, *emphasis*,     the words alone
#   `code`, [text](address)   the code alone; text (address)
#   \* \_ \| \# \[ \] \< \>   the character
#   ``` fenced blocks         indented by four spaces, their lines as they are
#       indented blocks       as they are (code is never touched)
#   | a | b | tables          columns aligned with spaces, a row of dashes
#                             under the header, the last column wrapped to
#                             fit 78 characters where the others leave room
#   <!-- comments -->         left out
# Lists and paragraphs keep their lines; a paragraph's marks may span lines.
# No two blank lines follow each other, and none begins or ends the text.
# Widths count characters, as Notepad shows them, not bytes.
# cmake/user_readme.cmake makes the Windows README.txt with it.
use strict;
use warnings;

my $TEXT_WIDTH = 78;

# Characters no README holds, standing in for escaped characters and code
# spans while the marks around them are taken off.
my $ESCAPED = '*_|#[]<>';
my $SPAN_OPEN = "\x0e";
my $SPAN_CLOSE = "\x0f";
my $BAR_IN_CELL = "\x11";

# The marks outside code spans.
sub InlineMarks {
  my ($text) = @_;
  for my $index (0 .. length($ESCAPED) - 1) {
    my $character = substr($ESCAPED, $index, 1);
    my $standIn = chr($index + 1);
    $text =~ s/\\\Q$character\E/$standIn/g;
  }
  $text =~ s/\[([^\]\n]*)\]\(([^)\n]*)\)/$1 ($2)/g;
  $text =~ s/<((?:https?|mailto):[^>\n]*)>/$1/g;
  $text =~ s/\*\*([^*]+)\*\*/$1/g;
  $text =~ s/__([^_]+)__/$1/g;
  $text =~ s/\*([^* \n][^*]*[^* \n])\*/$1/g;
  $text =~ s/\*([^* \n])\*/$1/g;
  # _emphasis_ only at word boundaries: snake_case names keep their _.
  $text =~ s/(?:^|(?<=[ (\n]))_([^_ \n][^_]*[^_ \n])_(?=[ .,;:!?)\n]|\z)/$1/g;
  for my $index (0 .. length($ESCAPED) - 1) {
    my $standIn = chr($index + 1);
    my $character = substr($ESCAPED, $index, 1);
    $text =~ s/$standIn/$character/g;
  }
  return $text;
}

# The marks of one paragraph, table cell or heading. Code spans stand aside
# while the other marks are taken off, since those may enclose a code span
# (**a `b` c**) and never act inside one.
sub Inline {
  my ($text) = @_;
  my @spans;
  my $result = '';
  # A code span opens and closes with a run of backticks of the same length;
  # a run that closes none is no code span, and its backticks stay.
  while ($text =~ /\G([^`]*)(`+)/gc) {
    my ($before, $ticks) = ($1, $2);
    $result .= $before;
    my $count = length($ticks);
    if ($text =~ /\G(.*?)(?<!`)`{$count}(?!`)/gcs) {
      my $code = $1;
      $code = $1 if $count > 1 && $code =~ /\A (.*) \z/s;
      # Code that begins or ends in a space (`Kivmod: `) is quoted, so that
      # the space shows.
      $code = "\"$code\"" if $code =~ /\A / || $code =~ / \z/;
      push @spans, $code;
      $result .= $SPAN_OPEN . scalar(@spans) . $SPAN_CLOSE;
    } else {
      $result .= $ticks;
    }
  }
  $result .= substr($text, pos($text) // 0);
  $result = InlineMarks($result);
  $result =~ s/$SPAN_OPEN([0-9]+)$SPAN_CLOSE/$spans[$1 - 1]/g;
  return $result;
}

# The words of TEXT in lines of at most WIDTH characters (a longer word alone
# on its line), joined by newlines.
sub Wrap {
  my ($text, $width) = @_;
  my @lines;
  my $line = '';
  for my $word (grep { $_ ne '' } split(/ +/, $text)) {
    if ($line eq '') {
      $line = $word;
    } elsif (length("$line $word") > $width) {
      push @lines, $line;
      $line = $word;
    } else {
      $line .= " $word";
    }
  }
  return join("\n", @lines, $line);
}

# The table whose rows (Markdown lines) are ROWS, as aligned text.
sub Table {
  my @rows = @_;
  my @cells;    # of each row kept
  my @widths;
  for my $row (@rows) {
    my $line = $row =~ s/\\\|/$BAR_IN_CELL/gr;
    $line =~ s/\A *\|//;
    $line =~ s/\| *\z//;
    next if $line =~ /\A[-:| ]+\z/;    # the row under the header
    my @row = split(/\|/, "$line|", -1);
    pop @row;
    for my $column (0 .. $#row) {
      my $cell = $row[$column] =~ s/\A[ \t\n\r\f\x0b]+|[ \t\n\r\f\x0b]+\z//gr;
      # \| is a bar within the cell, in code too.
      $cell = Inline($cell) =~ s/$BAR_IN_CELL/|/gr;
      $row[$column] = $cell;
      $widths[$column] = length($cell)
        if !defined $widths[$column] || length($cell) > $widths[$column];
    }
    push @cells, \@row;
  }
  return '' unless @cells;
  # Where the columns start; the last one wraps when the line would be long.
  my $last = $#widths;
  my $start = 0;
  $start += $widths[$_] + 2 for 0 .. $last - 1;
  my $room = $TEXT_WIDTH - $start;
  $room = $widths[$last] if $room < 24 || $widths[$last] < $room;
  my $indent = ' ' x $start;
  my $text = '';
  for my $index (0 .. $#cells) {
    my $line = '';
    for my $column (0 .. $last) {
      my $cell = $cells[$index][$column] // '';
      if ($column == $last) {
        $line .= Wrap($cell, $room) =~ s/\n/\n$indent/gr;
      } else {
        $line .= $cell . ' ' x ($widths[$column] - length($cell) + 2);
      }
    }
    $line =~ s/ +\z//;
    $line =~ s/ +\n/\n/g;
    $text .= "$line\n";
    if ($index == 0) {
      my @rules = map { '-' x ($_ == $last ? $room : $widths[$_]) } 0 .. $last;
      $text .= join('  ', @rules) =~ s/ +\z//r . "\n";
    }
  }
  return $text;
}

sub MarkdownToText {
  my ($markdown) = @_;
  $markdown .= "\n" unless $markdown =~ /\n\z/;
  my $out = '';
  my $paragraph = '';
  my @rows;
  my $container = 0;    # where the text of the list item being read starts
  my $afterBlank = 1;
  my $inCode = 0;
  my $fence = '';
  my $fenceIndent = '';
  my @lines = split(/\n/, $markdown, -1);
  pop @lines;    # what follows the last newline
  for my $line (@lines) {
    if ($fence ne '') {
      if ($line =~ /\A *\Q$fence\E[`~]* *\z/) {
        $fence = '';
        $afterBlank = 0;
      } elsif ($line eq '') {
        $out .= "\n";
      } else {
        $line = substr($line, length($fenceIndent))
          if substr($line, 0, length($fenceIndent)) eq $fenceIndent;
        $out .= "$fenceIndent    $line\n";
      }
      next;
    }

    # Whatever was being gathered ends here unless this line continues it.
    my $isRow = $line =~ /\A *\|/;
    my $endsParagraph = $line =~ /\A[ \t]*\z/ || $line =~ /\A *(?:```|~~~)/
      || $line =~ /\A *#+ / || $line =~ /\A *<!--.*--> *\z/ || $isRow
      || $line =~ /\A *(?:[-*+]|[0-9]+[.)]) +/;
    if ($endsParagraph && $paragraph ne '') {
      $out .= Inline($paragraph) . "\n";
      $paragraph = '';
    }
    if (@rows && !$isRow) {
      $out .= Table(@rows);
      @rows = ();
    }

    if ($line =~ /\A[ \t]*\z/) {
      $out .= "\n";
      $afterBlank = 1;
      next;
    }
    my $indent = $line =~ /\A( +)/ ? length($1) : 0;
    if (($afterBlank || $inCode) && $paragraph eq '' && !@rows && $indent >= $container + 4) {
      $out .= "$line\n";
      $inCode = 1;
      $afterBlank = 0;
      next;
    }
    $inCode = 0;
    if ($line =~ /\A( *)(```+|~~~+)/) {
      ($fenceIndent, $fence) = ($1, $2);
      next;
    }
    next if $line =~ /\A *<!--.*--> *\z/;
    if ($line =~ /\A *(#+) +(.*)\z/) {
      my $level = length($1);
      my $title = Inline($2 =~ s/[ #]+\z//r);
      my $mark = $level == 1 ? '=' : $level == 2 ? '-' : '.';
      $out .= "\n$title\n" . ($mark x length($title)) . "\n\n";
      $container = 0;
      $afterBlank = 1;
      next;
    }
    if ($isRow) {
      push @rows, $line;
      $afterBlank = 0;
      next;
    }
    if ($line =~ /\A( *(?:[-*+]|[0-9]+[.)]) +)/) {
      $container = length($1);
    } elsif ($afterBlank && $indent < $container) {
      $container = 0;    # the list has ended
    }
    $paragraph = $paragraph eq '' ? $line : "$paragraph\n$line";
    $afterBlank = 0;
  }
  $out .= Inline($paragraph) . "\n" if $paragraph ne '';
  $out .= Table(@rows) if @rows;
  die "markdown_to_text.pl: a code block opened with $fence is not closed\n" if $fence ne '';

  $out =~ s/\n\n\n+/\n\n/g;
  $out =~ s/\A\n+//;
  $out =~ s/\n\n+\z/\n/;
  return $out;
}

binmode(STDIN);
binmode(STDOUT);
my $markdown = do { local $/; <STDIN> };
utf8::decode($markdown) or die "markdown_to_text.pl: the Markdown is not UTF-8\n";
my $text = MarkdownToText($markdown);
utf8::encode($text);
print $text;
